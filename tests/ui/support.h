// Shared by the window tests: a window started as the program starts it, a
// settings file in a temporary XDG_CONFIG_HOME, and modal dialogs answered
// by the test itself.
#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <unistd.h>

#include <functional>
#include <memory>

#include "ui/Main.h"

namespace test {

// Points XDG_CONFIG_HOME at a fresh folder for the life of the object.
class ConfigHome {
public:
    ConfigHome() { qputenv("XDG_CONFIG_HOME", dir_.path().toUtf8()); }
    ~ConfigHome()
    {
        if (mounted_) QProcess::execute(QStringLiteral("umount"), {dir_.path()});
        qunsetenv("XDG_CONFIG_HOME");
    }
    // Makes the folder and its file unwritable with the content they have:
    // by permissions, or for root, who writes past them, as a read-only
    // tmpfs mounted over the folder.
    bool makeReadOnly()
    {
        if (geteuid() != 0) {
            QFile::setPermissions(file(), QFileDevice::ReadOwner);
            return QFile::setPermissions(dir_.path(), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        }
        const bool had = QFile::exists(file());
        const QByteArray content = read();
        if (QProcess::execute(QStringLiteral("mount"), {"-t", "tmpfs", "-o", "size=64k", "tmpfs", dir_.path()}) != 0)
            return false;
        mounted_ = true;
        if (had) write(content);
        return QProcess::execute(QStringLiteral("mount"), {"-o", "remount,ro", dir_.path()}) == 0;
    }
    QString path() const { return dir_.path(); }
    QString file() const { return dir_.path() + QStringLiteral("/ambimint.ini"); }
    void write(const QByteArray& content) const
    {
        QFile f(file());
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(content);
    }
    // The section as this program writes it, with the given raw lines.
    void writeSection(const QByteArray& lines) const { write("[Ambimint%20v1.0]\n" + lines + "\n"); }
    QByteArray read() const
    {
        QFile f(file());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

private:
    QTemporaryDir dir_;
    bool mounted_ = false;
};

// Shows and activates the window as the program does; `waitActive` false
// when its first activation is expected to open a report instead.
inline std::unique_ptr<ambimint::TfrmMain> StartWindow(bool waitActive = true)
{
    auto window = std::make_unique<ambimint::TfrmMain>();
    window->show();
    window->activateWindow();
    if (waitActive && !QTest::qWaitForWindowActive(window.get())) qWarning("main window did not become active");
    return window;
}

// The row selectors, Euro to PTE.
inline constexpr const char* kSelectorNames[] = {"lblEuro", "lblATS", "lblBEF", "lblDEM", "lblESP", "lblFIM",
                                                 "lblFRF",  "lblIEP", "lblITL", "lblLUF", "lblNLG", "lblPTE"};

template <typename T = QWidget>
T* Find(const QWidget* window, const char* name)
{
    T* child = window->findChild<T*>(QLatin1String(name));
    if (!child) qWarning("no control named %s", name);
    return child;
}

inline QString LabelText(const QWidget* window, const char* name) { return Find<QLabel>(window, name)->text(); }

// Types the amount, picks the source and clicks Calculate.
inline void Calculate(QWidget* window, const QString& amount, int source)
{
    Find<QLineEdit>(window, "edtValue")->setText(amount);
    Find<QComboBox>(window, "selCurrency")->setCurrentIndex(source);
    QTest::mouseClick(Find<QPushButton>(window, "btnCalculate"), Qt::LeftButton);
}

// What a modal message box showed, as seen by the test that closed it.
struct Modal {
    bool shown = false;
    QString objectName, title, text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QStringList buttons;
};

// Runs `trigger`, answers the first modal dialog it opens with `answer`
// (Enter by default), and reports what it showed.
// With `waitMs`, a dialog that opens only after `trigger` returns (as one of
// the first activation) is waited for that long.
inline Modal AnswerModal(const std::function<void()>& trigger, const std::function<void(QWidget*)>& answer = {},
                         int waitMs = 0)
{
    Modal seen;
    QObject guard;  // pending looks end with it
    std::function<void()> look;
    look = [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal) {
            QTimer::singleShot(0, &guard, look);  // not shown yet: look again on the next turn
            return;
        }
        seen.shown = true;
        seen.objectName = modal->objectName();
        seen.title = modal->windowTitle();
        if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            seen.text = box->text();
            seen.icon = box->icon();
            for (QAbstractButton* b : box->buttons()) seen.buttons << b->text();
        }
        if (answer)
            answer(modal);
        else
            QTest::keyClick(modal, Qt::Key_Return);
    };
    QTimer::singleShot(0, &guard, look);
    trigger();
    if (waitMs > 0 && !seen.shown) (void)QTest::qWaitFor([&] { return seen.shown; }, waitMs);
    return seen;
}

}  // namespace test
