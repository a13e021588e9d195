// The program's icon, rendered from its drawing at every size the build makes.
#pragma once

class QIcon;
class QPixmap;

namespace ambimint {

// Every size, for the window's title bar, task bar and switcher.
QIcon ProgramIcon();

// The 32 x 32 image the About box shows.
QPixmap ProgramImage();

}  // namespace ambimint
