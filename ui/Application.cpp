#include "Application.h"

#include <QApplication>
#include <QEvent>
#include <QIcon>

#include "core/locale.h"
#include "ui/ErrorReport.h"

namespace ambimint {
namespace {

class LocaleWatcher : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == QCoreApplication::instance() && event->type() == QEvent::LocaleChange) ReadLocaleSymbols();
        return false;
    }
};

} // namespace

void SetUpApplication(QApplication& app)
{
    QApplication::setApplicationName(QStringLiteral("ambimint"));
    QApplication::setApplicationDisplayName(QString::fromLatin1(kApplicationTitle));
    QGuiApplication::setDesktopFileName(QStringLiteral("ambimint"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/ambimint/ambimint.xpm")));
    app.installEventFilter(new LocaleWatcher(&app));
}

} // namespace ambimint
