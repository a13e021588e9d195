#include "Icon.h"

#include <QPixmap>

// Built in as XPM source: no image plugin is probed to read it.
#include "icons/ambimint.xpm"

namespace ambimint {

QPixmap ProgramIcon() { return QPixmap(ambimint_xpm); }

} // namespace ambimint
