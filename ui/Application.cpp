#include "Application.h"

#include <QApplication>
#include <QEvent>
#include <QIcon>

#include "core/locale.h"
#include "ui/Icon.h"
#ifdef _WIN32
#include "ui/WindowsDesktop.h"
#endif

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
    // No display name: Qt would append it to every other window's title.
    QApplication::setApplicationName(QStringLiteral("ambimint"));
    QGuiApplication::setDesktopFileName(QStringLiteral("example.ambimint.Ambimint"));
    QApplication::setWindowIcon(ProgramIcon());
    app.installEventFilter(new LocaleWatcher(&app));
#ifdef _WIN32
    WatchSettingChanges(app);
#endif
}

} // namespace ambimint
