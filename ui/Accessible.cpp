/*
 * Answers screen readers for the amount box, the menus with their items, the fixed lists and the
 * main window. InstallAccessibleInterfaces registers four factories; Qt calls them with an object
 * and a class name, and each returns an interface for its own class or null to pass the question
 * on. Both text-bearing interfaces hand piece queries to PieceAt, PieceBefore and PieceAfter,
 * which cut the text with Boundaries, find the offset's piece with Locate and step from there by
 * index. The interfaces keep no copy of the text or state: each answer is read from the live
 * widget or action. Without Qt's accessibility feature the piece functions are what remains, and
 * installing does nothing.
 */
#include "Accessible.h"

#include <QAbstractItemView>
#include <QAccessibleWidget>
#include <QAction>
#include <QActionGroup>
#include <QComboBox>
#include <QFontMetrics>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <vector>

#include "ui/AmountEdit.h"
#include "ui/Main.h"
#include "ui/Widgets.h"

namespace ambimint {
namespace {

// The offsets where one piece ends and the next begins, 0 and the length
// included. Qt 6.4's own search for them loops for ever at the end of the text
// (it takes "no more boundaries", -1, for a boundary before the end); this one
// only ever moves forward and stops there.
std::vector<int> Boundaries(const QString& text, QAccessible::TextBoundaryType boundary)
{
    const int length = static_cast<int>(text.size());
    std::vector<int> cuts{0};
    // An empty text has the single cut 0 and so no piece at all; Piece then answers every index
    // with an empty piece at 0.
    if (length == 0) return cuts;
    // Lines and paragraphs are the whole text: the box has one line.
    QTextBoundaryFinder::BoundaryType type = QTextBoundaryFinder::Sentence;
    switch (boundary) {
    case QAccessible::CharBoundary: type = QTextBoundaryFinder::Grapheme; break;
    case QAccessible::WordBoundary: type = QTextBoundaryFinder::Word; break;
    case QAccessible::SentenceBoundary: break;
    // NoBoundary ends up here too, so an unspecified kind also gets the whole text as one piece.
    default: cuts.push_back(length); return cuts;
    }
    QTextBoundaryFinder finder(type, text);
    // The finder answers -1 when it has no more boundaries, which at > 0 catches; a boundary at
    // the length also ends the loop, so the length is added once, below. For words in "abc def"
    // the finder stops at 3 and 4: 3 is only the end of "abc" and is skipped, 4 starts "def" and
    // is kept, giving the cuts 0, 4, 7.
    for (qsizetype at = finder.toNextBoundary(); at > 0 && at < length; at = finder.toNextBoundary()) {
        // A word starts where a word does: "abc def" is "abc " and "def".
        if (boundary == QAccessible::WordBoundary && !(finder.boundaryReasons() & QTextBoundaryFinder::StartOfItem))
            continue;
        cuts.push_back(static_cast<int>(at));
    }
    cuts.push_back(length);
    return cuts;
}

// A text with its cuts and the piece an offset fell in. The cuts rise from 0 to the length, and
// piece i lies between cuts i and i + 1, so n cuts make n - 1 pieces.
struct Pieces {
    QString text;
    std::vector<int> cuts;
    int index = 0;  // the piece at the offset; the piece count for a character at the end

    // Takes any index, which lets callers step one before or after without checking. Below 0 the
    // answer is empty at the start; at or past the last cut it is empty at the end. With "100" cut
    // by characters at 0, 1, 2, 3, index 2 gives "0" at 2 to 3 and index 3 gives the empty piece
    // at 3.
    TextPiece Piece(int i) const
    {
        const int length = static_cast<int>(text.size());
        if (i < 0) return {QString(), 0, 0};
        if (i + 1 >= static_cast<int>(cuts.size())) return {QString(), length, length};
        const int from = cuts[static_cast<size_t>(i)];
        const int to = cuts[static_cast<size_t>(i) + 1];
        return {text.mid(from, to - from), from, to};
    }
};

// Finds the piece that holds the offset. The index it returns may equal the piece count, which
// Piece answers with the empty piece at the end.
Pieces Locate(const QString& text, int offset, QAccessible::TextBoundaryType boundary)
{
    Pieces pieces{text, Boundaries(text, boundary)};
    const int length = static_cast<int>(text.size());
    const int count = static_cast<int>(pieces.cuts.size()) - 1;
    // Only -1 means the end; other negative offsets go to the start. For a text of 7 characters,
    // -1 and 9 both become 7, and -3 becomes 0.
    if (offset < 0 || offset > length) offset = (offset == -1 || offset > length) ? length : 0;
    // The end needs its own case because it belongs to no half-open piece: the search below would
    // give the piece count for every kind of boundary. The max keeps the index at 0 for an empty
    // text, where the count is 0.
    if (offset == length) {
        // After the last character there is none; the last word, sentence or
        // line is the one a reader at the end is in.
        pieces.index = boundary == QAccessible::CharBoundary ? count : std::max(count - 1, 0);
        return pieces;
    }
    // The first cut beyond the offset closes its piece, so the piece's index is one less. With the
    // cuts 0, 4, 7, offset 3 finds the cut 4 at position 1 and gives piece 0, while offset 4 finds
    // 7 at position 2 and gives piece 1. A cut thus belongs to the piece it starts.
    const auto next = std::upper_bound(pieces.cuts.begin(), pieces.cuts.end(), offset);
    pieces.index = static_cast<int>(next - pieces.cuts.begin()) - 1;
    return pieces;
}

#if QT_CONFIG(accessibility)

// Turns a piece into the form Qt's text interface wants: the text returned, the range through the
// pointers. Both pointers are written without a test and must not be null.
QString Answer(const TextPiece& piece, int* start, int* end)
{
    *start = piece.start;
    *end = piece.end;
    return piece.text;
}

// The amount box: Qt's line edit interface but for where its text pieces
// are, which Qt's own search answers with a hang at the end of the text.
class AmountAccessible : public QAccessibleWidget,
                         public QAccessibleTextInterface,
                         public QAccessibleEditableTextInterface {
public:
    explicit AmountAccessible(AmountEdit* edit) : QAccessibleWidget(edit, QAccessible::EditableText) {}

    // The result is an untyped pointer, so it has to be cast to the exact base first: with several
    // bases each one sits at its own address inside the object, and a plain this would point at
    // the wrong one.
    void* interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
        if (type == QAccessible::EditableTextInterface) return static_cast<QAccessibleEditableTextInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    QString text(QAccessible::Text kind) const override
    {
        if (kind == QAccessible::Value) return edit()->text();
        return QAccessibleWidget::text(kind);
    }

    void setText(QAccessible::Text kind, const QString& text) override
    {
        if (kind != QAccessible::Value) {
            QAccessibleWidget::setText(kind, text);
            return;
        }
        // QLineEdit::setText changes a read-only edit too, since read-only stops the user and not
        // the program; the test here is what holds a screen reader to the user's limits.
        if (!edit()->isReadOnly()) edit()->setText(text);
    }

    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.readOnly = edit()->isReadOnly();
        s.editable = !s.readOnly;
        s.selectableText = true;
        return s;
    }

    // Text.
    void selection(int index, int* start, int* end) const override
    {
        *start = *end = 0;
        // The edit has at most one selection, so only index 0 can have a range; any other index,
        // or no selection, leaves 0 and 0.
        if (index != 0 || !edit()->hasSelectedText()) return;
        *start = static_cast<int>(edit()->selectionStart());
        *end = *start + static_cast<int>(edit()->selectionLength());
    }
    int selectionCount() const override { return edit()->hasSelectedText() ? 1 : 0; }
    // There is room for one selection only, so adding one replaces the one there.
    void addSelection(int start, int end) override { setSelection(0, start, end); }
    void removeSelection(int index) override
    {
        if (index == 0) edit()->deselect();
    }
    // Takes the ends in either order and clamps both: 5 and 2 select from 2 over 3 characters. An
    // empty range drops the selection and puts the cursor at that place, which insertText relies
    // on by way of replaceText.
    void setSelection(int index, int start, int end) override
    {
        if (index != 0) return;
        const int from = Clamped(std::min(start, end));
        const int to = Clamped(std::max(start, end));
        edit()->setSelection(from, to - from);
    }
    int cursorPosition() const override { return edit()->cursorPosition(); }
    void setCursorPosition(int position) override { edit()->setCursorPosition(Clamped(position)); }
    QString text(int startOffset, int endOffset) const override
    {
        const int from = Clamped(startOffset);
        // A negative end means up to the end of the text. A range that is empty or reversed after
        // clamping gives an empty string.
        const int to = endOffset < 0 ? Length() : Clamped(endOffset);
        return from < to ? edit()->text().mid(from, to - from) : QString();
    }
    int characterCount() const override { return Length(); }
    QRect characterRect(int offset) const override
    {
        // The caret's rectangle moved along by the text between it and the offset.
        const QString shown = edit()->displayText();
        const QFontMetrics metrics(edit()->font());
        const int at = Clamped(offset);
        const QRect caret = edit()->CaretRect();
        // Measuring from the caret takes in the edit's margins and scrolling without asking for
        // them. With the cursor at 3, offset 1 and digits 10 pixels wide, x is the caret's centre
        // plus 10 minus 30, so 20 pixels to its left.
        const int x = caret.center().x() + metrics.horizontalAdvance(shown.left(at)) -
                      metrics.horizontalAdvance(shown.left(edit()->cursorPosition()));
        // At the end of the text there is no character to measure, so the box is one pixel wide
        // there.
        const int width = at < shown.size() ? metrics.horizontalAdvance(shown.mid(at, 1)) : 1;
        return QRect(edit()->mapToGlobal(QPoint(x, caret.top())), QSize(width, caret.height()));
    }
    int offsetAtPoint(const QPoint& point) const override
    {
        // Qt passes screen coordinates, while the edit works in its own; a point outside the box
        // answers -1.
        const QPoint local = edit()->mapFromGlobal(point);
        return edit()->rect().contains(local) ? edit()->cursorPositionAt(local) : -1;
    }
    void scrollToSubstring(int startIndex, int) override { edit()->setCursorPosition(Clamped(startIndex)); }
    // No attributes: the whole text is one run of them.
    QString attributes(int, int* startOffset, int* endOffset) const override
    {
        *startOffset = 0;
        *endOffset = Length();
        return {};
    }
    QString textAtOffset(int offset, QAccessible::TextBoundaryType boundary, int* start, int* end) const override
    {
        return Answer(PieceAt(edit()->text(), offset, boundary), start, end);
    }
    QString textBeforeOffset(int offset, QAccessible::TextBoundaryType boundary, int* start, int* end) const override
    {
        return Answer(PieceBefore(edit()->text(), offset, boundary), start, end);
    }
    QString textAfterOffset(int offset, QAccessible::TextBoundaryType boundary, int* start, int* end) const override
    {
        return Answer(PieceAfter(edit()->text(), offset, boundary), start, end);
    }

    // Editable text: through the selection, as typing would go.
    void deleteText(int startOffset, int endOffset) override { replaceText(startOffset, endOffset, QString()); }
    void insertText(int offset, const QString& text) override { replaceText(offset, offset, text); }
    // Deleting and inserting both come through here: a deletion is a replacement by nothing, an
    // insertion replaces an empty range.
    void replaceText(int startOffset, int endOffset, const QString& text) override
    {
        // The edit's insert, like its setText, does not look at read-only, so the test must come
        // before the selection is touched.
        if (edit()->isReadOnly()) return;
        // The selection is set first because insert writes over whatever is selected, or at the
        // cursor when nothing is. Offsets outside the text are clamped there.
        setSelection(0, startOffset, endOffset);
        edit()->insert(text);
    }

private:
    // The cast holds because the constructor accepts nothing but an AmountEdit.
    AmountEdit* edit() const { return static_cast<AmountEdit*>(widget()); }
    int Length() const { return static_cast<int>(edit()->text().size()); }
    int Clamped(int offset) const { return std::clamp(offset, 0, Length()); }
};

// Qt asks with the object's own class name first and then with each base class's, so a class
// derived from AmountEdit is still served when its turn comes to this name. The name is taken from
// the meta-object, so it follows a renamed class or namespace.
QAccessibleInterface* AmountFactory(const QString& className, QObject* object)
{
    if (className != QLatin1String(AmountEdit::staticMetaObject.className())) return nullptr;
    auto* edit = qobject_cast<AmountEdit*>(object);
    return edit ? new AmountAccessible(edit) : nullptr;
}

// The menus' items as screen readers expect them: a check or radio item
// says so by its role and whether it is checked by its state. Qt's own item
// is always a plain menu item, and its menu finds no item of another role,
// so the menus and all their items are these.
class MenuItemAccessible : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    MenuItemAccessible(QWidget* owner, QAction* action) : owner_(owner), action_(action) {}

    // Both the action and the menu or bar it is shown in must still exist, since the interface can
    // be asked after either has been destroyed.
    bool isValid() const override { return owner_ && action_; }
    QObject* object() const override { return action_; }
    QWindow* window() const override { return owner_ ? owner_->window()->windowHandle() : nullptr; }
    void* interface_cast(QAccessible::InterfaceType type) override
    {
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
    }

    // The tree alternates: a bar or menu holds items, and an item holds its submenu as its one
    // child. MenuAccessible::parent leads back from a menu to the item that opens it, so the two
    // must agree.
    QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(owner_); }
    QAccessibleInterface* child(int index) const override
    {
        QMenu* menu = action_ ? action_->menu<QMenu*>() : nullptr;
        return index == 0 && menu ? QAccessible::queryAccessibleInterface(menu) : nullptr;
    }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    int childCount() const override { return action_ && action_->menu<QMenu*>() ? 1 : 0; }
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        return child && action_ && child->object() == action_->menu<QMenu*>() ? 0 : -1;
    }

    QAccessible::Role role() const override
    {
        if (!action_) return QAccessible::MenuItem;
        // Separators are settled before the checkable test, so they never pass for a plain or
        // check item.
        if (action_->isSeparator()) return QAccessible::Separator;
        if (!action_->isCheckable()) return QAccessible::MenuItem;
        const QActionGroup* group = action_->actionGroup();
        // Being in a group is not enough: in a group that isn't exclusive several items can be
        // checked at once, so they stay check boxes.
        return group && group->isExclusive() ? QAccessible::RadioButton : QAccessible::CheckBox;
    }

    QString text(QAccessible::Text kind) const override
    {
        if (!action_) return {};
        switch (kind) {
        case QAccessible::Name: return WithoutMarkers(action_->text());
        case QAccessible::Accelerator:
            // The shortcut goes first; without one the letter marked in the text is used, so
            // "&File" gives Alt+F.
            return (action_->shortcut().isEmpty() ? QKeySequence::mnemonic(action_->text()) : action_->shortcut())
                .toString(QKeySequence::NativeText);
        default: return {};
        }
    }
    void setText(QAccessible::Text, const QString&) override {}

    QRect rect() const override
    {
        // The action's place comes from its owner in the owner's own coordinates and is moved to
        // the screen's afterwards. Without an owner there is nothing to map with, hence the early
        // return.
        if (!isValid()) return {};
        QRect place;
        if (auto* menu = qobject_cast<QMenu*>(owner_.data()))
            place = menu->actionGeometry(action_);
        else if (auto* bar = qobject_cast<QMenuBar*>(owner_.data()))
            place = bar->actionGeometry(action_);
        return QRect(owner_->mapToGlobal(place.topLeft()), place.size());
    }

    QAccessible::State state() const override
    {
        QAccessible::State s;
        if (!isValid()) return s;
        // An item counts as invisible while its menu is closed, even if the action itself is
        // shown.
        s.invisible = !owner_->isVisible() || !action_->isVisible();
        s.disabled = !action_->isEnabled();
        // A separator can't be focused, opened or checked, so the flags below stay unset for it.
        if (action_->isSeparator()) return s;
        s.focusable = true;
        // The highlighted item stands for the focus here, because actions are not widgets and have
        // no keyboard focus of their own.
        if (auto* menu = qobject_cast<QMenu*>(owner_.data()))
            s.focused = menu->activeAction() == action_;
        else if (auto* bar = qobject_cast<QMenuBar*>(owner_.data()))
            s.focused = bar->activeAction() == action_;
        s.hasPopup = action_->menu<QMenu*>() != nullptr;
        s.checkable = action_->isCheckable();
        s.checked = action_->isChecked();
        return s;
    }

    QStringList actionNames() const override
    {
        // At most one action is offered, and having a submenu outweighs being checkable. The names
        // must stay in step with those doAction accepts.
        if (!action_ || action_->isSeparator()) return {};
        if (action_->menu<QMenu*>()) return {showMenuAction()};
        return {action_->isCheckable() ? toggleAction() : pressAction()};
    }
    void doAction(const QString& name) override
    {
        // A disabled item ignores the request, as it would a click.
        if (!isValid() || !action_->isEnabled()) return;
        // Opening goes through the owner: making the item its active one brings up the submenu.
        if (name == showMenuAction()) {
            if (auto* bar = qobject_cast<QMenuBar*>(owner_.data()))
                bar->setActiveAction(action_);
            else if (auto* menu = qobject_cast<QMenu*>(owner_.data()))
                menu->setActiveAction(action_);
        } else if (name == pressAction() || name == toggleAction()) {
            // trigger serves both names, since it flips a checkable action by itself and also
            // emits triggered, so the program reacts as it does to a click. Setting the check mark
            // alone would not emit that signal.
            action_->trigger();
        }
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    // QPointers turn null when their object is destroyed, which is what the tests in the methods
    // above look for.
    QPointer<QWidget> owner_;
    QPointer<QAction> action_;
};

// A menu of such items: Qt's own would not find them by their roles.
class MenuAccessible : public QAccessibleWidget {
public:
    explicit MenuAccessible(QMenu* menu) : QAccessibleWidget(menu, QAccessible::PopupMenu) {}

    // Counts every action, separators and hidden ones included, so that child and indexOfChild
    // number the items the same way.
    int childCount() const override { return static_cast<int>(menu()->actions().size()); }
    QAccessibleInterface* child(int index) const override
    {
        const QList<QAction*> items = menu()->actions();
        // Asking Qt for the action's interface leads to MenuFactory, which makes a
        // MenuItemAccessible for it.
        return index >= 0 && index < items.size() ? QAccessible::queryAccessibleInterface(items[index]) : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        // A child that is no action casts to null, which is not in the list and gives -1.
        return child ? static_cast<int>(menu()->actions().indexOf(qobject_cast<QAction*>(child->object()))) : -1;
    }
    QAccessibleInterface* childAt(int x, int y) const override
    {
        QAction* item = menu()->actionAt(menu()->mapFromGlobal(QPoint(x, y)));
        return item ? QAccessible::queryAccessibleInterface(item) : nullptr;
    }
    QAccessibleInterface* parent() const override
    {
        // The item that opens it, in the menu bar or the menu above.
        QAction* opener = menu()->menuAction();
        for (QObject* shownIn : opener->associatedObjects())
            if (qobject_cast<QMenuBar*>(shownIn) || qobject_cast<QMenu*>(shownIn))
                return QAccessible::queryAccessibleInterface(opener);
        // A menu that hangs in no bar or other menu, such as a context menu, has no opening item
        // and keeps its widget parent.
        return QAccessibleWidget::parent();
    }
    QString text(QAccessible::Text kind) const override
    {
        if (kind == QAccessible::Name) return WithoutMarkers(menu()->title());
        return QAccessibleWidget::text(kind);
    }

private:
    QMenu* menu() const { return static_cast<QMenu*>(widget()); }
};

// Serves two classes: menus, and the actions shown in them or in a menu bar. The bar itself keeps
// Qt's interface.
QAccessibleInterface* MenuFactory(const QString& className, QObject* object)
{
    if (className == QLatin1String(QMenu::staticMetaObject.className())) {
        auto* menu = qobject_cast<QMenu*>(object);
        return menu ? new MenuAccessible(menu) : nullptr;
    }
    if (className != QLatin1String(QAction::staticMetaObject.className())) return nullptr;
    auto* action = qobject_cast<QAction*>(object);
    if (!action) return nullptr;
    // The first menu or bar found becomes the item's owner, and its geometry and highlight are
    // then what the item reports, even if the action is shown in others too. An action shown in
    // neither gets null and is left to the other factories.
    for (QObject* shownIn : action->associatedObjects())
        if (qobject_cast<QMenu*>(shownIn) || qobject_cast<QMenuBar*>(shownIn))
            return new MenuItemAccessible(static_cast<QWidget*>(shownIn), action);
    return nullptr;
}

// A list of fixed items (the currency list) as Orca reads one when Qt
// gives it no selection to look into: the shown item is the list's text, all
// of it selected as a closed list shows it, where Orca finds the list's value
// on focus; and each change inserts the new item's text, which Orca speaks as
// selected text arriving in the object with the focus (it passes over a
// list's changed name).
class ListAccessible : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    explicit ListAccessible(QComboBox* list) : QAccessibleWidget(list, QAccessible::ComboBox)
    {
        // The lambda holds the list and not this, and the list is also the connection's context,
        // so the announcements do not depend on the interface living on and end with the list.
        QObject::connect(list, &QComboBox::currentTextChanged, list, [list](const QString& shown) {
            // A list that has been emptied or has no current item has nothing to speak.
            if (shown.isEmpty()) return;
            QAccessibleTextInsertEvent arrived(list, 0, shown);
            QAccessible::updateAccessibility(&arrived);
        });
    }

    void* interface_cast(QAccessible::InterfaceType type) override
    {
        // Only the reading interface is offered, not the editable one, which fits the readOnly
        // flag in state.
        if (type == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    // The one child is the popup's view, whether the popup is open or not.
    int childCount() const override { return 1; }
    QAccessibleInterface* child(int index) const override
    {
        return index == 0 ? QAccessible::queryAccessibleInterface(list()->view()) : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        return child && child->object() == list()->view() ? 0 : -1;
    }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }

    QString text(QAccessible::Text kind) const override
    {
        switch (kind) {
        case QAccessible::Value: return list()->currentText();
        case QAccessible::Accelerator: return QKeySequence(Qt::Key_Down).toString(QKeySequence::NativeText);
#ifndef Q_OS_WIN
        // Linux names a list by its item and leaves its purpose to a label.
        case QAccessible::Name: return list()->currentText();
#endif
        default: return QAccessibleWidget::text(kind);
        }
    }

    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.expandable = true;
        s.hasPopup = true;
        s.expanded = list()->view()->isVisible();
        s.collapsed = !s.expanded;
        s.readOnly = true;
        return s;
    }

    QStringList actionNames() const override { return {showMenuAction(), pressAction()}; }
    void doAction(const QString& name) override
    {
        // Names other than the two offered go to Qt's own widget handling. Both offered names do
        // the same thing: close the popup if it is open and open it otherwise.
        if (name != showMenuAction() && name != pressAction()) {
            QAccessibleWidget::doAction(name);
            return;
        }
        if (list()->view()->isVisible())
            list()->hidePopup();
        else
            list()->showPopup();
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

    // Text: the shown item, read only.
    void selection(int index, int* start, int* end) const override
    {
        *start = 0;
        *end = index == 0 ? characterCount() : 0;
    }
    // Must agree with selection, which reports the whole text under index 0; an empty text counts
    // as no selection.
    int selectionCount() const override { return characterCount() > 0 ? 1 : 0; }
    // The selection and cursor are made up from the shown item, so requests to change them do
    // nothing.
    void addSelection(int, int) override {}
    void removeSelection(int) override {}
    void setSelection(int, int, int) override {}
    int cursorPosition() const override { return 0; }
    void setCursorPosition(int) override {}
    QString text(int startOffset, int endOffset) const override
    {
        const QString shown = list()->currentText();
        const int length = static_cast<int>(shown.size());
        const int from = std::clamp(startOffset, 0, length);
        // Same rule as in the amount box: a negative end means the whole rest, so 1 and -1 on
        // "EUR" give "UR".
        const int to = endOffset < 0 ? length : std::clamp(endOffset, 0, length);
        return from < to ? shown.mid(from, to - from) : QString();
    }
    int characterCount() const override { return static_cast<int>(list()->currentText().size()); }
    QRect characterRect(int) const override { return {}; }
    int offsetAtPoint(const QPoint&) const override { return -1; }
    void scrollToSubstring(int, int) override {}
    QString attributes(int, int* startOffset, int* endOffset) const override
    {
        *startOffset = 0;
        *endOffset = characterCount();
        return {};
    }
    QString textAtOffset(int offset, QAccessible::TextBoundaryType boundary, int* start, int* end) const override
    {
        return Answer(PieceAt(list()->currentText(), offset, boundary), start, end);
    }
    QString textBeforeOffset(int offset, QAccessible::TextBoundaryType boundary, int* start, int* end) const override
    {
        return Answer(PieceBefore(list()->currentText(), offset, boundary), start, end);
    }
    QString textAfterOffset(int offset, QAccessible::TextBoundaryType boundary, int* start, int* end) const override
    {
        return Answer(PieceAfter(list()->currentText(), offset, boundary), start, end);
    }

private:
    QComboBox* list() const { return static_cast<QComboBox*>(widget()); }
};

QAccessibleInterface* ListFactory(const QString& className, QObject* object)
{
    if (className != QLatin1String(QComboBox::staticMetaObject.className())) return nullptr;
    auto* list = qobject_cast<QComboBox*>(object);
    // A list the user can type in has a real edit inside it, which this read-only view would
    // misreport; null leaves it to Qt's interface.
    return list && !list->isEditable() ? new ListAccessible(list) : nullptr;
}

// The main window is a plain widget; a screen reader still meets it as the
// program's window, as it met the main window class's.
QAccessibleInterface* WindowFactory(const QString& className, QObject* object)
{
    if (className != QLatin1String(TfrmMain::staticMetaObject.className())) return nullptr;
    auto* window = qobject_cast<TfrmMain*>(object);
    return window ? new QAccessibleWidget(window, QAccessible::Window) : nullptr;
}

#endif

}  // namespace

TextPiece PieceAt(const QString& text, int offset, QAccessible::TextBoundaryType boundary)
{
    const Pieces pieces = Locate(text, offset, boundary);
    return pieces.Piece(pieces.index);
}

// At the end of "abc def" the current word is "def", so the one before is "abc "; by characters
// the current piece is the empty one past the end, so the one before is "f". In the first piece
// the answer is empty at 0.
TextPiece PieceBefore(const QString& text, int offset, QAccessible::TextBoundaryType boundary)
{
    const Pieces pieces = Locate(text, offset, boundary);
    return pieces.Piece(pieces.index - 1);
}

// After the last piece comes the empty one at the end: offset 5 in "abc def" lies in "def", so the
// next word is empty at 7.
TextPiece PieceAfter(const QString& text, int offset, QAccessible::TextBoundaryType boundary)
{
    const Pieces pieces = Locate(text, offset, boundary);
    return pieces.Piece(pieces.index + 1);
}

// Qt asks the newest factory first, so these come before its own widget factory only if they are
// installed once the QApplication exists. Their order among themselves doesn't matter, as each
// answers to different class names.
void InstallAccessibleInterfaces()
{
#if QT_CONFIG(accessibility)
    // Qt ignores a factory it has.
    QAccessible::installFactory(AmountFactory);
    QAccessible::installFactory(MenuFactory);
    QAccessible::installFactory(ListFactory);
    QAccessible::installFactory(WindowFactory);
#endif
}

}  // namespace ambimint
