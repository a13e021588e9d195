#include "ErrorReport.h"

#include <QApplication>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>

#include "core/errors.h"
#include "core/float80.h"

namespace ambimint {
namespace {

void CentreOnScreen(QMessageBox& box)
{
    box.adjustSize();
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect frame = box.frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        box.move(frame.topLeft());
    }
}

void RunModal(QMessageBox& box)
{
    box.setWindowModality(Qt::ApplicationModal);
    QPushButton* ok = box.addButton(QMessageBox::Ok);
    ok->setText(QStringLiteral("OK"));
    box.setDefaultButton(ok);
    box.setEscapeButton(ok);
    CentreOnScreen(box);
    box.exec();
}

}  // namespace

void ShowInvalidAmountReport(const QString& message, QWidget* parent)
{
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Error"), message, QMessageBox::NoButton, parent);
    box.setObjectName(QStringLiteral("InvalidAmountReport"));
    RunModal(box);
}

void ShowSettingsNote(const QString& message, QWidget* parent)
{
    QMessageBox box(QMessageBox::Information, QString::fromLatin1(kApplicationTitle), message, QMessageBox::NoButton,
                    parent);
    box.setObjectName(QStringLiteral("SettingsNote"));
    box.setTextFormat(Qt::PlainText);
    RunModal(box);
}

void ShowErrorReport(const std::string& message)
{
    // An error raised by the processor may leave the x87 unit in any state.
    EstablishFloatEnvironment();
    QMessageBox box(QMessageBox::Critical, QString::fromLatin1(kApplicationTitle),
                    QString::fromStdString(ReportText(message)), QMessageBox::NoButton, QApplication::activeWindow());
    box.setObjectName(QStringLiteral("ErrorReport"));
    RunModal(box);
}

}  // namespace ambimint
