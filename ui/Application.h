// What the application object adds: the program's title and icon, and the
// decimal symbol read again whenever the locale changes.
#pragma once

class QApplication;

namespace ambimint {

void SetUpApplication(QApplication& app);

}  // namespace ambimint
