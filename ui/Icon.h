// The program's icon, rendered from its drawing at every size the build makes.
#pragma once

#include <functional>

class QIcon;
class QPixmap;

namespace ambimint {

// Every size, for the window's title bar, task bar and switcher.
QIcon ProgramIcon();

// The 32 x 32 image the About box shows.
QPixmap ProgramImage();

// An icon that calls make only when it is first drawn or measured. Reading
// an image without naming its format loads every image plugin (and libjpeg
// with them) to ask each one whether it knows the file.
QIcon DeferredIcon(std::function<QIcon()> make);

}  // namespace ambimint
