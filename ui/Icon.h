// The program's own 32 x 32, 16-colour icon.
#pragma once

class QPixmap;

namespace ambimint {

QPixmap ProgramIcon();

} // namespace ambimint
