// ambimint: the converter's window.
#include <QApplication>

#include <cstdio>
#include <cstdlib>

#include "core/float80.h"
#include "core/locale.h"
#include "ui/Application.h"
#include "ui/Main.h"

int main(int, char**)
{
    ambimint::EstablishFloatEnvironment();
    ambimint::ReadLocaleSymbols();
    // The command line is not read: Qt sees the program's name alone, so no
    // argument (-reverse, -stylesheet FILE, -platform ...) can change anything.
    // Both must outlive the application object.
    static char name[] = "ambimint";
    static char* arguments[] = {name, nullptr};
    static int count = 1;
    QApplication app(count, arguments);
    ambimint::SetUpApplication(app);
    int status = 0;
    {
        ambimint::TfrmMain frmMain;
        frmMain.show();
        status = app.exec();
    }  // the window, and with it the settings store, ends first
    // Qt 6.4's Wayland plugin can deadlock joining its event thread while
    // the application object is destroyed (about one exit in ten under
    // sway): the window is gone but the process stays. Nothing of the
    // program's is left to tear down by then, so it ends here.
    if (QGuiApplication::platformName() == QLatin1String("wayland")) {
        std::fflush(nullptr);
        std::_Exit(status);
    }
    return status;
}
