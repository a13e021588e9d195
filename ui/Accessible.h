// What a screen reader gets from the window beyond Qt's own interfaces: the
// amount box's text in pieces that every offset has an answer for, and the
// menus' check and radio items with their state.
#pragma once

#include <QAccessible>
#include <QString>

namespace ambimint {

// A piece of a text: [start, end) and what lies there.
struct TextPiece {
    QString text;
    int start = 0;
    int end = 0;
    bool operator==(const TextPiece& other) const = default;
};

// Where a screen reader asks around `offset` (-1 is the end; beyond the
// ends counts as the nearest end) for the character, word, sentence, line or
// paragraph: the piece there, the one before or the one after. A word runs to
// the next word's start; a line and a paragraph are the whole text, as the
// box has one line. Every answer comes back, the end of the text included:
//   PieceAt("abc def", 7, Word)     -> {"def", 4, 7}
//   PieceAt("abc def", 1, Word)     -> {"abc ", 0, 4}
//   PieceAt("100", 3, Char)         -> {"", 3, 3}
//   PieceBefore("100", 3, Char)     -> {"0", 2, 3}
//   PieceAfter("abc def", 0, Word)  -> {"def", 4, 7}
//   PieceAt("", 0, any)             -> {"", 0, 0}
TextPiece PieceAt(const QString& text, int offset, QAccessible::TextBoundaryType boundary);
TextPiece PieceBefore(const QString& text, int offset, QAccessible::TextBoundaryType boundary);
TextPiece PieceAfter(const QString& text, int offset, QAccessible::TextBoundaryType boundary);

// Installs the interfaces above (once is enough; again does nothing).
void InstallAccessibleInterfaces();

}  // namespace ambimint
