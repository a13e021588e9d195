// ambimint: the converter's window.
#include <QApplication>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>
#else
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#endif

#include "core/float80.h"
#include "core/locale.h"
#include "ui/Application.h"
#include "ui/Main.h"

namespace {

const char kHelp[] =
    "Usage: ambimint [--help | --version]\n"
    "\n"
    "Opens the converter's window: an amount in the euro or one of the eleven\n"
    "currencies it replaced, converted to all twelve at the fixed rates.\n"
    "\n"
    "  --help     show this text\n"
    "  --version  show the name and version\n"
    "\n"
    "No other argument changes anything, Qt's own (-platform, -style, -reverse)\n"
    "included; QT_QPA_PLATFORM chooses the platform. The settings are kept in\n"
    "$XDG_CONFIG_HOME/ambimint.ini. For amounts on the command line and whole\n"
    "ledgers, see ambimint-convert --help.\n";

const char kVersion[] = "ambimint (Ambimint) " AMBIMINT_VERSION
                        "\n"
                        "Copyright 2026 The Ambimint Project. License: Expat (ambimint.txt).\n";

int Print(const char* text)
{
#ifdef _WIN32
    // A program of the window subsystem starts without a console: the text
    // goes to the console it was started from, unless its output is redirected.
    const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    if ((out == nullptr || out == INVALID_HANDLE_VALUE) && AttachConsole(ATTACH_PARENT_PROCESS))
        std::freopen("CONOUT$", "w", stdout);
    _setmode(_fileno(stdout), _O_BINARY);  // LF line ends, as ambimint-convert writes them
#endif
    if (std::fputs(text, stdout) == EOF || std::fflush(stdout) != 0) {
        std::fprintf(stderr, "ambimint: cannot write the text: %s\n", std::strerror(errno));
        return 3;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
#ifndef _WIN32
    // A closed 0, 1 or 2 would be the number of the next file opened (the
    // settings, say), and Qt's warnings would be written into it.
    for (int fd = 0; fd <= 2; ++fd)
        if (::fcntl(fd, F_GETFD) == -1 && errno == EBADF) ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
#endif
    // --help and --version answer before anything else starts, with no display.
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--help") == 0) return Print(kHelp);
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--version") == 0) return Print(kVersion);
    ambimint::EstablishFloatEnvironment();
    ambimint::ReadLocaleSymbols();
    // Beyond those two the command line is not read: Qt sees the program's
    // name alone, so no argument (-reverse, -stylesheet FILE, -platform ...)
    // can change anything.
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
