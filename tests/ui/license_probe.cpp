// Runs Help > License once from wherever this file is copied to, as the
// real program would from its own folder, and reports whether any dialog
// appeared.
#include <QAction>
#include <QApplication>
#include <QTimer>

#include <cstdio>

#include "ui/Main.h"

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    ambimint::TfrmMain window;
    window.show();
    window.findChild<QAction*>(QStringLiteral("License1"))->trigger();
    QTimer::singleShot(200, &app, [&] {
        std::printf("modal=%d\n", QApplication::activeModalWidget() != nullptr);
        app.quit();
    });
    return app.exec();
}
