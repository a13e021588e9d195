#include "Application.h"

#include <QApplication>
#include <QEvent>
#include <QIcon>
#include <QPointer>
#include <QProxyStyle>
#include <QStyleOption>
#include <QTimer>
#include <QWidget>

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

// The icon's eight sizes are decoded and handed to the window manager
// (some 360 KB) only once a window has been drawn: the first frame does not
// wait for them. A window never drawn gets the icon a moment later all the same.
class IconAfterFirstFrame : public QObject {
public:
    explicit IconAfterFirstFrame(QApplication& app) : QObject(&app)
    {
        app.installEventFilter(this);
        QTimer::singleShot(1000, this, [this] { Set(); });
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && watched->isWidgetType())
            QTimer::singleShot(0, this, [this] { Set(); });  // once this frame is out
        return false;
    }

private:
    void Set()
    {
        if (done_) return;
        done_ = true;
        QCoreApplication::instance()->removeEventFilter(this);
        QApplication::setWindowIcon(ProgramIcon());
        deleteLater();
    }

    bool done_ = false;
};

// Every menu bar asks for its overflow button's icon when it is made, and
// the style reads it without naming the format: each image plugin, with
// libjpeg, is loaded to answer (some 200 KB resident). The button shows
// only when the menus do not fit, so the icon is read then.
class DeferredIconStyle : public QProxyStyle {
public:
    QIcon standardIcon(StandardPixmap icon, const QStyleOption* option, const QWidget* widget) const override
    {
        if (icon != SP_ToolBarHorizontalExtensionButton && icon != SP_ToolBarVerticalExtensionButton)
            return QProxyStyle::standardIcon(icon, option, widget);
        // Which way the arrow points follows the direction asked in now.
        QStyleOption direction;
        direction.direction = option   ? option->direction
                              : widget ? widget->layoutDirection()
                                       : QGuiApplication::layoutDirection();
        return DeferredIcon([base = QPointer<QStyle>(baseStyle()), icon, direction] {
            return (base ? base.data() : QApplication::style())->standardIcon(icon, &direction);
        });
    }
};

}  // namespace

void SetUpApplication(QApplication& app)
{
    // No display name: Qt would append it to every other window's title.
    QApplication::setApplicationName(QStringLiteral("ambimint"));
    QGuiApplication::setDesktopFileName(QStringLiteral("example.ambimint.Ambimint"));
    static bool styled = false;  // once per process: tests set the application up again
    if (!styled) QApplication::setStyle(new DeferredIconStyle);
    styled = true;
    new IconAfterFirstFrame(app);
    app.installEventFilter(new LocaleWatcher(&app));
#ifdef _WIN32
    WatchSettingChanges(app);
#endif
}

}  // namespace ambimint
