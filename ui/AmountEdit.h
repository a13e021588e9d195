// The amount box: a single-line edit that takes pasted text as typed text,
// less the one line break a copied spreadsheet cell or terminal line ends in.
#pragma once

#include <QClipboard>
#include <QLineEdit>

namespace ambimint {

// "1234\n" -> "1234", "1234\r\n" -> "1234", "1234\r" -> "1234";
// "1234\n5678" and "1234" stay as they are; "12\n\n" -> "12\n".
QString WithoutTrailingLineBreak(QString text);

class AmountEdit : public QLineEdit {
    Q_OBJECT

public:
    explicit AmountEdit(const QString& text, QWidget* parent = nullptr);

    // Inserts the clipboard's text at the cursor, over the selection, as
    // Ctrl+V, Shift+Insert, the context menu and the middle button do.
    void PasteFrom(QClipboard::Mode mode);

    // Where the caret is drawn, for a screen reader's character boxes.
    QRect CaretRect() const { return cursorRect(); }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
};

}  // namespace ambimint
