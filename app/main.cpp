// ambimint: the converter's window.
#include <QApplication>

#include "core/float80.h"
#include "core/locale.h"
#include "ui/Application.h"
#include "ui/Main.h"

int main(int argc, char** argv)
{
    ambimint::EstablishFloatEnvironment();
    ambimint::ReadLocaleSymbols();
    QApplication app(argc, argv);
    ambimint::SetUpApplication(app);
    ambimint::TfrmMain frmMain;
    frmMain.show();
    return app.exec();
}
