#include "AmountEdit.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>

#include "ui/Accessible.h"

namespace ambimint {

QString WithoutTrailingLineBreak(QString text)
{
    if (text.endsWith(QLatin1String("\r\n")))
        text.chop(2);
    else if (text.endsWith(QLatin1Char('\n')) || text.endsWith(QLatin1Char('\r')))
        text.chop(1);
    return text;
}

AmountEdit::AmountEdit(const QString& text, QWidget* parent) : QLineEdit(parent)
{
    InstallAccessibleInterfaces();  // before setText, which asks for the interface
    // Set only now: a text given to QLineEdit's constructor is laid out in
    // the application's font, before the box has its own.
    setText(text);
}

void AmountEdit::PasteFrom(QClipboard::Mode mode)
{
    if (isReadOnly()) return;
    const QClipboard* clipboard = QGuiApplication::clipboard();
    const QString text = clipboard ? WithoutTrailingLineBreak(clipboard->text(mode)) : QString();
    if (text.isEmpty() && !hasSelectedText()) return;
    insert(text);
}

void AmountEdit::keyPressEvent(QKeyEvent* event)
{
    if (event->matches(QKeySequence::Paste)) {
        PasteFrom(QClipboard::Clipboard);
        event->accept();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void AmountEdit::mouseReleaseEvent(QMouseEvent* event)
{
    const QClipboard* clipboard = QGuiApplication::clipboard();
    if (event->button() == Qt::MiddleButton && clipboard && clipboard->supportsSelection()) {
        deselect();
        PasteFrom(QClipboard::Selection);
        event->accept();
        return;
    }
    QLineEdit::mouseReleaseEvent(event);
}

void AmountEdit::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu* menu = createStandardContextMenu();
    if (!menu) return;
    // Qt names its Paste item by its text alone, "&Paste" and the shortcut.
    const QString pasteText = QLineEdit::tr("&Paste");
    for (QAction* item : menu->actions()) {
        if (item->text().section(QLatin1Char('\t'), 0, 0) != pasteText) continue;
        disconnect(item, &QAction::triggered, nullptr, nullptr);
        connect(item, &QAction::triggered, this, [this] { PasteFrom(QClipboard::Clipboard); });
    }
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

}  // namespace ambimint
