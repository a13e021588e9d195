/*
 * Sees the events of the amount, the button and the selectors before those widgets do, and returns
 * true for the ones it takes over. The amount's events branch off first and never reach the key
 * handling, so arrows and letters typed there stay with the field. For the others eventFilter
 * tries shortcuts, then arrows and Enter, then a single letter, which TriggerMnemonic matches
 * against the captions. The controls are raw pointers and must stay valid while events arrive.
 */
#include "WindowKeys.h"

#include <QComboBox>
#include <QEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QShortcutEvent>

#include <algorithm>

namespace ambimint {
namespace {

// The character after the first single "&", or none.
QChar Mnemonic(const QString& caption)
{
    // Stops one short of the end, so a trailing "&" marks nothing. "Fish && &Chips" skips the pair
    // and gives 'c'; a caption without a marker gives the null character, which equals no letter
    // or digit.
    for (qsizetype i = 0; i + 1 < caption.size(); ++i) {
        if (caption[i] != QLatin1Char('&')) continue;
        if (caption[i + 1] == QLatin1Char('&')) {
            ++i;
            continue;
        }
        return caption[i + 1].toLower();
    }
    return {};
}

}  // namespace

WindowKeys::WindowKeys(const Controls& controls, QObject* parent) : QObject(parent), controls_(controls)
{
    controls_.amount->installEventFilter(this);
    controls_.calculate->installEventFilter(this);
    for (QRadioButton* selector : controls_.selectors) selector->installEventFilter(this);
}

bool WindowKeys::MoveFocusByArrow(QWidget* from, int step)
{
    // Index 0 is the amount, 1 the list, 2 the button, and the selectors follow from 3. The list
    // is a stop on the way but is not watched, so arrows pressed in it remain its own.
    std::array<QWidget*, 3 + kCurrencyCount> order{controls_.amount, controls_.currency, controls_.calculate};
    std::copy(controls_.selectors.begin(), controls_.selectors.end(), order.begin() + 3);
    const auto it = std::find(order.begin(), order.end(), from);
    if (it == order.end()) return false;
    const int size = static_cast<int>(order.size());
    // Adding size keeps the sum from going negative, where % would give a negative index: a step
    // of -1 from 0 gives size - 1, the last selector, and a step of 1 from there gives 0.
    QWidget* target = order[static_cast<size_t>(((it - order.begin()) + step + size) % size)];
    if (auto* selector = qobject_cast<QRadioButton*>(target)) selector->setChecked(true);
    // The Tab reason also makes eventFilter select the amount whole when the focus lands there.
    target->setFocus(Qt::TabFocusReason);
    return true;
}

// A mnemonic letter typed alone while the button or a selector has the focus.
bool WindowKeys::TriggerMnemonic(QChar letter)
{
    letter = letter.toLower();
    // The first match wins, so a letter that several captions share reaches only the earliest in
    // this order.
    if (Mnemonic(controls_.amountLabel->text()) == letter) {
        controls_.amount->setFocus(Qt::ShortcutFocusReason);
        return true;
    }
    if (Mnemonic(controls_.calculate->text()) == letter) {
        controls_.calculate->click();
        return true;
    }
    for (QRadioButton* selector : controls_.selectors) {
        if (Mnemonic(selector->text()) == letter) {
            Select(selector);
            return true;
        }
    }
    return false;
}

void WindowKeys::Select(QRadioButton* selector)
{
    // Unlike click(), setChecked emits no clicked signal, and toggled only when the state changes.
    selector->setChecked(true);
    selector->setFocus(Qt::ShortcutFocusReason);
}

bool WindowKeys::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == controls_.amount) {
        if (event->type() == QEvent::ShortcutOverride && static_cast<QKeyEvent*>(event)->matches(QKeySequence::Copy)) {
            event->ignore();  // let Ctrl+C reach Edit > Copy
            return true;
        }
        if (event->type() == QEvent::FocusIn) {
            const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
            // A mouse click keeps the cursor where it was put, and coming back from another
            // window, a pop-up or the menu bar keeps the earlier selection.
            if (reason != Qt::MouseFocusReason && reason != Qt::ActiveWindowFocusReason &&
                reason != Qt::PopupFocusReason && reason != Qt::MenuBarFocusReason)
                controls_.amount->selectAll();
        }
        return false;
    }
    // Alt+letter: Qt's animated click would act 100 ms later, after keys
    // already queued behind it. An ambiguous one is left to Qt (focus only).
    if (event->type() == QEvent::Shortcut && !static_cast<QShortcutEvent*>(event)->isAmbiguous()) {
        if (watched == controls_.calculate) {
            controls_.calculate->click();
            return true;
        }
        if (auto* selector = qobject_cast<QRadioButton*>(watched)) {
            Select(selector);
            return true;
        }
    }
    if (event->type() != QEvent::KeyPress) return false;
    auto* key = static_cast<QKeyEvent*>(event);
    auto* widget = qobject_cast<QWidget*>(watched);
    // Keys of the numeric pad carry this modifier; left in, it would make Enter there fail the
    // NoModifier tests below.
    const Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;
    switch (key->key()) {
    case Qt::Key_Right:
    case Qt::Key_Down: return modifiers == Qt::NoModifier && MoveFocusByArrow(widget, 1);
    case Qt::Key_Left:
    case Qt::Key_Up: return modifiers == Qt::NoModifier && MoveFocusByArrow(widget, -1);
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (watched == controls_.calculate && modifiers == Qt::NoModifier) {
            controls_.calculate->click();
            return true;
        }
        return false;
    default: break;
    }
    const QString text = key->text();
    // Space is neither letter nor number, so it still presses the focused button. Caps Lock is no
    // modifier here, and TriggerMnemonic lowers the letter itself.
    if (modifiers == Qt::NoModifier && text.size() == 1 && text[0].isLetterOrNumber()) return TriggerMnemonic(text[0]);
    return false;
}

}  // namespace ambimint
