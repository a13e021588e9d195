// The yardstick for start-up cost: one window, one label.
#include <QApplication>
#include <QLabel>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QLabel label(QStringLiteral("Minimal"));
    label.setWindowTitle(QStringLiteral("Minimal"));
    label.show();
    return app.exec();
}
