// ambimint: the converter's window.
#include <QApplication>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>
#endif

#include "core/float80.h"
#include "core/locale.h"
#include "ui/Application.h"
#include "ui/Main.h"

int main(int, char**)
{
#ifndef _WIN32
    // A closed 0, 1 or 2 would be the number of the next file opened (the
    // settings, say), and Qt's warnings would be written into it.
    for (int fd = 0; fd <= 2; ++fd)
        if (::fcntl(fd, F_GETFD) == -1 && errno == EBADF) ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
#endif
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
