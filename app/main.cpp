// ambimint: the converter's window.
#include <QApplication>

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
    ambimint::TfrmMain frmMain;
    frmMain.show();
    return app.exec();
}
