// Where a screen reader's text pieces lie, answered for every offset, and
// the amount box answering through its own interface, paragraphs too
// (which AT-SPI has no boundary for).
#include <QAccessible>
#include <QtTest>

#include "ui/Accessible.h"
#include "ui/AmountEdit.h"

using namespace ambimint;

namespace {

// Short names, so that a row of the table below stays on one line.
constexpr auto Char = QAccessible::CharBoundary;
constexpr auto Word = QAccessible::WordBoundary;
constexpr auto Sentence = QAccessible::SentenceBoundary;
constexpr auto Line = QAccessible::LineBoundary;
constexpr auto Paragraph = QAccessible::ParagraphBoundary;

// Which of the three piece functions a row of the table calls.
enum Ask { At, Before, After };

// Turns a row's Ask into the matching call, so that one test body serves all three questions.
// After is taken by the default branch, which also gives every path a return value.
TextPiece AskFor(Ask ask, const QString& text, int offset, QAccessible::TextBoundaryType boundary)
{
    switch (ask) {
    case At: return PieceAt(text, offset, boundary);
    case Before: return PieceBefore(text, offset, boundary);
    default: return PieceAfter(text, offset, boundary);
    }
}

}  // namespace

// Table columns keep their values in a QVariant, which needs both types declared as metatypes. The
// macro specialises a Qt template, so it has to stand outside the unnamed namespace.
Q_DECLARE_METATYPE(QAccessible::TextBoundaryType)
Q_DECLARE_METATYPE(Ask)

class AccessibleTest : public QObject {
    Q_OBJECT

private slots:
    // Each row gives a text, an offset and a question, then the piece with its range. The start is
    // included and the end is not: the first character of "100" is 0 to 1, and the whole text is 0
    // to 3.
    void pieces_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("offset");
        QTest::addColumn<QAccessible::TextBoundaryType>("boundary");
        QTest::addColumn<Ask>("ask");
        QTest::addColumn<QString>("piece");
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("end");
        // An empty text answers with an empty piece at 0 to 0, whatever is asked.
        QTest::newRow("empty: a character") << "" << 0 << Char << At << "" << 0 << 0;
        QTest::newRow("empty: a word") << "" << 0 << Word << At << "" << 0 << 0;
        QTest::newRow("empty: the one before") << "" << 0 << Sentence << Before << "" << 0 << 0;
        QTest::newRow("100: the first character") << "100" << 0 << Char << At << "1" << 0 << 1;
        // Offset 3 lies behind the last character, so no character is there and the range is empty
        // at 3. A word or a sentence asked for at the same place is still the last one, as the
        // rows below show.
        QTest::newRow("100: no character at the end") << "100" << 3 << Char << At << "" << 3 << 3;
        QTest::newRow("100: the last before the end") << "100" << 3 << Char << Before << "0" << 2 << 3;
        QTest::newRow("100: nothing after the end") << "100" << 3 << Char << After << "" << 3 << 3;
        QTest::newRow("100: the word at the end") << "100" << 3 << Word << At << "100" << 0 << 3;
        QTest::newRow("100: the sentence at the end") << "100" << 3 << Sentence << At << "100" << 0 << 3;
        // An offset of -1 means the end of the text, and one past the end is brought back to it: 9
        // in "100" is answered as 3.
        QTest::newRow("100: -1 is the end") << "100" << -1 << Word << At << "100" << 0 << 3;
        QTest::newRow("100: past the end is the end") << "100" << 9 << Char << Before << "0" << 2 << 3;
        // A word reaches up to the start of the next, so the blank belongs to the word before it:
        // "abc " is 0 to 4, and offset 3, the blank itself, gives the same piece.
        QTest::newRow("abc def: a word runs to the next") << "abc def" << 1 << Word << At << "abc " << 0 << 4;
        QTest::newRow("abc def: the blank is in the first") << "abc def" << 3 << Word << At << "abc " << 0 << 4;
        QTest::newRow("abc def: the word after") << "abc def" << 0 << Word << After << "def" << 4 << 7;
        // Offset 7 is the end and counts as inside "def" (4 to 7), so the word before it is "abc
        // ".
        QTest::newRow("abc def: the word before the end") << "abc def" << 7 << Word << Before << "abc " << 0 << 4;
        QTest::newRow("abc def: the line is all") << "abc def" << 7 << Line << At << "abc def" << 0 << 7;
        QTest::newRow("abc def: the paragraph is all") << "abc def" << 2 << Paragraph << At << "abc def" << 0 << 7;
        // With nothing to follow, the empty piece lies at the end of the text, 7 to 7, and not at
        // the offset asked for.
        QTest::newRow("abc def: no line after") << "abc def" << 2 << Line << After << "" << 7 << 7;
        // A leading sign is a word of its own, while the point and the exponent do not split the
        // number: "-" is 0 to 1 and "1.5e3" is 1 to 6.
        QTest::newRow("-1.5e3: the sign alone") << "-1.5e3" << 0 << Word << At << "-" << 0 << 1;
        QTest::newRow("-1.5e3: the number whole") << "-1.5e3" << 6 << Word << At << "1.5e3" << 1 << 6;
        // Blanks at the front have no word to belong to and form a piece, 0 to 2; the blank at the
        // back goes with the number, 2 to 7.
        QTest::newRow("12,5: blanks ahead alone") << "  12,5 " << 1 << Word << At << "  " << 0 << 2;
        QTest::newRow("12,5: the number with its blank") << "  12,5 " << 7 << Word << At << "12,5 " << 2 << 7;
        // The blank after the first full stop belongs to the first sentence, so the second starts
        // at 4.
        QTest::newRow("two sentences") << "Ab. Cd." << 7 << Sentence << At << "Cd." << 4 << 7;
        QTest::newRow("two sentences: the first") << "Ab. Cd." << 7 << Sentence << Before << "Ab. " << 0 << 4;
    }

    void pieces()
    {
        QFETCH(QString, text);
        QFETCH(int, offset);
        QFETCH(QAccessible::TextBoundaryType, boundary);
        QFETCH(Ask, ask);
        QFETCH(QString, piece);
        QFETCH(int, start);
        QFETCH(int, end);
        QCOMPARE(AskFor(ask, text, offset, boundary), (TextPiece{piece, start, end}));
    }

    // Through the installed interface: every boundary at every offset is a
    // piece of the text, the one at the offset around it.
    void theAmountBoxAnswersEverywhere()
    {
        // The braces matter: with QString() in their place the line would declare a function.
        AmountEdit edit(QString{});
        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(&edit);
        QVERIFY(face && face->textInterface());
        QAccessibleTextInterface* text = face->textInterface();
        // One interface is used for all the texts, so it has to follow the box and not keep what
        // it saw first.
        for (const QString& shown : {QString(), QStringLiteral("1"), QStringLiteral("100"), QStringLiteral("-1.5e3"),
                                     QStringLiteral("  12,5 "), QStringLiteral("abc def")}) {
            edit.setText(shown);
            const int n = static_cast<int>(shown.size());
            QCOMPARE(text->characterCount(), n);
            // The offset n is included, since the cursor can stand behind the last character.
            for (int offset = 0; offset <= n; ++offset) {
                for (auto boundary : {Char, Word, Sentence, Line, Paragraph, QAccessible::NoBoundary}) {
                    // No valid answer contains -2, so a range that the call leaves unset fails the
                    // first check.
                    int start = -2;
                    int end = -2;
                    const QString at = text->textAtOffset(offset, boundary, &start, &end);
                    const QString where = QStringLiteral("%1 at %2, boundary %3").arg(shown).arg(offset).arg(boundary);
                    // The range must lie within the text, and the returned string must be exactly
                    // what that range cuts out of it.
                    QVERIFY2(0 <= start && start <= end && end <= n && at == shown.mid(start, end - start),
                             qPrintable(where));
                    // The end counts as around the offset too, otherwise no piece could answer for
                    // offset n.
                    QVERIFY2(n == 0 || (start <= offset && offset <= end), qPrintable(where));
                    text->textBeforeOffset(offset, boundary, &start, &end);
                    // Only characters are held to the offset: the one before ends at or ahead of
                    // it, the one after starts at or behind it. Longer pieces are not compared
                    // with it here.
                    QVERIFY2(end <= qMax(offset, 0) || boundary != Char, qPrintable(where));
                    text->textAfterOffset(offset, boundary, &start, &end);
                    QVERIFY2(start >= offset || boundary != Char, qPrintable(where));
                }
            }
        }
    }

    void theAmountBoxEditsAsTyping()
    {
        AmountEdit edit(QStringLiteral("100"));
        QAccessibleEditableTextInterface* editable =
            QAccessible::queryAccessibleInterface(&edit)->editableTextInterface();
        QVERIFY(editable);
        // Position 3 is the end of "100", so the text is appended there.
        editable->insertText(3, QStringLiteral(",5"));
        QCOMPARE(edit.text(), QStringLiteral("100,5"));
        // The end is not included: 0 to 3 replaces "100" and leaves ",5", and the deletion of 1 to
        // 3 below takes just that ",5" away.
        editable->replaceText(0, 3, QStringLiteral("7"));
        QCOMPARE(edit.text(), QStringLiteral("7,5"));
        editable->deleteText(1, 3);
        QCOMPARE(edit.text(), QStringLiteral("7"));
        // A box that is read-only must refuse changes through this interface as well, so the 9
        // does not arrive.
        edit.setReadOnly(true);
        editable->insertText(0, QStringLiteral("9"));
        QCOMPARE(edit.text(), QStringLiteral("7"));
    }
};

QTEST_MAIN(AccessibleTest)
#include "tst_accessible.moc"
