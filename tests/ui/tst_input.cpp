// What reaches the user beyond the layout: pasted amounts, the focus coming
// back from the menu bar, results too wide for their label, and the names a
// screen reader reads.
#include <QAccessible>
#include <QAction>
#include <QClipboard>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QtTest>

#include "support.h"
#include "ui/AmountEdit.h"
#include "ui/Widgets.h"

using namespace ambimint;
using test::Find;
using test::LabelText;

namespace {

QString AccessibleName(QWidget* widget)
{
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(widget);
    return face ? face->text(QAccessible::Name) : QStringLiteral("<none>");
}

}  // namespace

// Drives a started window with real key and mouse events, clipboard contents and accessibility
// queries, so the way from the event to the text is tested along with the result. Each test has a
// fresh configuration, since some of them change the language or the copy mode.
class InputTest : public QObject {
    Q_OBJECT

private slots:
    void init() { config_ = std::make_unique<test::ConfigHome>(); }
    void cleanup() { config_.reset(); }

    void pastedAmount_data()
    {
        QTest::addColumn<QString>("clipboard");
        QTest::addColumn<QString>("amount");
        // One line break at the end is dropped, and CR LF counts as one: "1234\r\n" becomes
        // "1234".
        QTest::newRow("1234 LF") << "1234\n"
                                 << "1234";
        QTest::newRow("1234 CR LF") << "1234\r\n"
                                    << "1234";
        QTest::newRow("1234 CR") << "1234\r"
                                 << "1234";
        // A break between two lines is part of the text and is kept, so this paste does not turn
        // into 12345678.
        QTest::newRow("two lines stay") << "1234\n5678"
                                        << "1234\n5678";
        // Of two breaks at the end only the last goes, which leaves "12\n".
        QTest::newRow("only one break goes") << "12\n\n"
                                             << "12\n";
        // Nothing but the break is trimmed; the blank in front of it remains.
        QTest::newRow("blank before the break stays") << "12 \n"
                                                      << "12 ";
        QTest::newRow("a break alone") << "\n"
                                       << "";
        QTest::newRow("no break") << "42"
                                  << "42";
    }

    // Ctrl+V over the selected amount, and the result as Calculate reads it.
    void pastedAmount()
    {
        QFETCH(QString, clipboard);
        QFETCH(QString, amount);
        auto w = test::StartWindow();
        auto* edit = Find<QLineEdit>(w.get(), "edtValue");
        QGuiApplication::clipboard()->setText(clipboard);
        // The paste must replace what the box already holds, or that text would mix with the
        // expected amount.
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(edit->text(), amount);
    }

    void pasteKeepsTheCursorAndEveryWayIn()
    {
        auto w = test::StartWindow();
        auto* edit = Find<AmountEdit>(w.get(), "edtValue");
        // The break has to go when pasting into the middle as well: with the cursor at 1 in "10",
        // the 5 gives "150" and leaves the cursor at 2, behind the one character that was
        // inserted.
        QGuiApplication::clipboard()->setText(QStringLiteral("5\n"));
        edit->setText(QStringLiteral("10"));
        edit->setCursorPosition(1);
        // Shift+Insert is a second key for pasting and must treat the break as Ctrl+V does.
        QTest::keyClick(edit, Qt::Key_Insert, Qt::ShiftModifier);
        QCOMPARE(edit->text(), QStringLiteral("150"));
        QCOMPARE(edit->cursorPosition(), 2);

        // The context menu's Paste, opened from the keyboard.
        edit->selectAll();
        // The event lives on the stack, so it is sent and not posted. sendEvent returns after it
        // is handled, which is why the menu can be asked for in the next line.
        QContextMenuEvent request(QContextMenuEvent::Keyboard, QPoint(2, 2), edit->mapToGlobal(QPoint(2, 2)));
        QCoreApplication::sendEvent(edit, &request);
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        QVERIFY(menu);
        QAction* paste = nullptr;
        // Only the start is compared, because Qt may add the shortcut to the text of the item.
        for (QAction* item : menu->actions())
            if (item->text().startsWith(QLatin1String("&Paste"))) paste = item;
        QVERIFY(paste);
        // Triggering the action does not close the popup, so that is done by hand. The "150" was
        // selected, so only the 5 is left.
        paste->trigger();
        menu->close();
        QCOMPARE(edit->text(), QStringLiteral("5"));

        // Pasted text is read as typed text: a line break inside stays invalid.
        QGuiApplication::clipboard()->setText(QStringLiteral("1234\n5678\n"));
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
        // Only the last break was removed, so "1234\n5678" reaches Calculate, which has to report
        // it and not read a part of it.
        const test::Modal report = test::AnswerModal(
            [&] { QTest::mouseClick(Find<QPushButton>(w.get(), "btnCalculate"), Qt::LeftButton); });
        QCOMPARE(report.objectName, QStringLiteral("InvalidAmountReport"));
    }

    // Alt alone, then Esc, gives the focus back to the amount as it was.
    void theMenuBarGivesTheFocusBackUnselected()
    {
        auto w = test::StartWindow();
        auto* edit = Find<QLineEdit>(w.get(), "edtValue");
        auto* bar = w->menuBar();
        QTest::keyClick(edit, Qt::Key_5);
        QCOMPARE(edit->text(), QStringLiteral("5"));
        // Pressed and released with no other key between, which is what moves the focus to the
        // menu bar.
        QTest::keyClick(edit, Qt::Key_Alt);
        QCOMPARE(QApplication::focusWidget(), bar);
        QTest::keyClick(bar, Qt::Key_Escape);
        QCOMPARE(QApplication::focusWidget(), edit);
        // Were the amount selected on return, the 0 typed next would replace the 5 and give "0".
        // With the cursor left where it was it gives "50".
        QCOMPARE(edit->selectedText(), QString());
        QTest::keyClick(edit, Qt::Key_0);
        QCOMPARE(edit->text(), QStringLiteral("50"));
        // The Tab key still selects it all.
        QTest::keyClick(edit, Qt::Key_Tab);
        // Tab leaves the box for whichever control is next, and Backtab is sent to that one, so
        // the test does not depend on the tab order.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
        QCOMPARE(edit->selectedText(), QStringLiteral("50"));
    }

    void aCutResultShowsItsTextAsTooltip()
    {
        auto w = test::StartWindow();
        // A sign, 15 digits and a three-digit exponent make a result too wide for the label. The
        // next check confirms that with the font in use, before the tooltip is looked at.
        test::Calculate(w.get(), QStringLiteral("-1.23456789012345e-300"), 0);
        auto* cut = Find<QLabel>(w.get(), "valITL");
        QVERIFY(cut->fontMetrics().horizontalAdvance(cut->text()) > cut->width());
        QCOMPARE(cut->toolTip(), cut->text());
        // The rounded result of such a tiny amount is short and fits, so that label has no
        // tooltip.
        QCOMPARE(Find<QLabel>(w.get(), "rndITL")->toolTip(), QString());
        // Once the text fits again the tooltip goes.
        test::Calculate(w.get(), QStringLiteral("1"), 0);
        QCOMPARE(cut->toolTip(), QString());
        QCOMPARE(LabelText(w.get(), "valITL"), QStringLiteral("1936.27"));
    }

    // Bold is wider: a rounded text that fits in regular is cut in bold.
    void theTooltipFollowsTheBoldColumn()
    {
        auto w = test::StartWindow();
        auto* label = Find<QLabel>(w.get(), "rndEuro");
        const int room = label->contentsRect().width();
        QFont bold = label->font();
        bold.setBold(true);
        QString digits;
        // Widths depend on the font, so a fitting amount is searched for. Runs of one digit are
        // tried, such as 777 shown as "777.00", with 1 to 15 places, until one fits the label in
        // regular and not in bold. A run of zeros would not be shown as typed, so 0 is left out.
        for (int length = 1; length < 16 && digits.isEmpty(); ++length) {
            for (const QChar digit : QStringLiteral("123456789")) {
                const QString shown = QString(length, digit) + QStringLiteral(".00");
                if (label->fontMetrics().horizontalAdvance(shown) <= room &&
                    QFontMetrics(bold).horizontalAdvance(shown) > room) {
                    digits = QString(length, digit);
                    break;
                }
            }
        }
        // Without such an amount the checks below would mean nothing, so the test fails here with
        // a clear message.
        QVERIFY2(!digits.isEmpty(), "no amount fits in regular only");
        // Currency 0 is the euro, so the euro row returns the amount unchanged, with two decimals.
        test::Calculate(w.get(), digits, 0);
        QCOMPARE(label->text(), digits + QStringLiteral(".00"));
        QCOMPARE(label->toolTip(), QString());
        auto* mode = Find<QAction>(w.get(), "Copyroundedvalue1");
        // Only the font changes here, not the text. The tooltip must therefore be worked out again
        // when the mode changes, and not just in Calculate.
        mode->trigger();
        QVERIFY(label->font().bold());
        QCOMPARE(label->toolTip(), label->text());
        mode->trigger();
        QCOMPARE(label->toolTip(), QString());
    }

    void withoutMarkers_data()
    {
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("plain");
        QTest::newRow("one marker") << "C&alculate"
                                    << "Calculate";
        QTest::newRow("two markers") << "De&utsche Mar&k (DEM)"
                                     << "Deutsche Mark (DEM)";
        // A doubled marker stands for one real ampersand, which stays, while the single one before
        // Chips goes.
        QTest::newRow("doubled is one ampersand") << "Fish && &Chips"
                                                  << "Fish & Chips";
        // An ampersand at the end has no letter to mark, so it is kept as text.
        QTest::newRow("trailing marker kept") << "A&"
                                              << "A&";
        QTest::newRow("none") << "Copy"
                              << "Copy";
    }

    void withoutMarkers()
    {
        QFETCH(QString, caption);
        QFETCH(QString, plain);
        QCOMPARE(WithoutMarkers(caption), plain);
    }

    // Every captioned control, in every language, read as a screen reader
    // reads it: the caption without its markers.
    void accessibleNamesInEveryLanguage()
    {
        auto w = test::StartWindow();
        for (const char* item : {"English1", "Dutch1", "Deutsch1", "Franais1"}) {
            Find<QAction>(w.get(), item)->trigger();
            QList<QWidget*> controls{Find<QLabel>(w.get(), "lblAmount"), Find<QPushButton>(w.get(), "btnCalculate")};
            for (const char* row : test::kSelectorNames) controls << Find<QRadioButton>(w.get(), row);
            for (QWidget* control : controls) {
                // Labels and buttons have no common text() in QWidget, so the caption is read
                // through the property that both of them have.
                const QString caption = control->property("text").toString();
                QCOMPARE(AccessibleName(control), WithoutMarkers(caption));
            }
            // The amount box has no caption and takes its name from the label beside it.
            QCOMPARE(AccessibleName(Find<QWidget>(w.get(), "edtValue")),
                     WithoutMarkers(Find<QLabel>(w.get(), "lblAmount")->text()));
        }
        // French was the last language in the loop. The names are written out here because the
        // loop compares them with WithoutMarkers itself, and a mistake in that function could hide
        // there.
        QCOMPARE(AccessibleName(Find<QWidget>(w.get(), "lblDEM")), QStringLiteral("Mark allemand (DEM)"));
        Find<QAction>(w.get(), "Deutsch1")->trigger();
        QCOMPARE(AccessibleName(Find<QWidget>(w.get(), "lblDEM")), QStringLiteral("Deutsche Mark (DEM)"));
    }

    // Beyond the names: each selector describes its row's results, kept
    // current by Calculate and by a change of language; each result is
    // labelled by its row and its heading; the list by what it is.
    void screenReadersHearTheResults()
    {
        auto w = test::StartWindow();
        test::Calculate(w.get(), QStringLiteral("100"), 0);
        QAccessibleInterface* dem = QAccessible::queryAccessibleInterface(Find<QWidget>(w.get(), "lblDEM"));
        // 100 euro * 1.95583 = 195.583, and 195.58 with two decimals.
        QCOMPARE(dem->text(QAccessible::Description), QStringLiteral("Value 195.583; rounded 195.58"));
        // No new calculation follows, so the change of language alone has to rebuild the
        // description around the same figures.
        Find<QAction>(w.get(), "Deutsch1")->trigger();
        QCOMPARE(dem->text(QAccessible::Description), QStringLiteral("Wert 195.583; abgerundet 195.58"));
        // The interface fetched above is asked again and must give the new result: 2 * 1.95583 =
        // 3.91166.
        test::Calculate(w.get(), QStringLiteral("2"), 0);
        QCOMPARE(dem->text(QAccessible::Description), QStringLiteral("Wert 3.91166; abgerundet 3.91"));

        QAccessibleInterface* rounded = QAccessible::queryAccessibleInterface(Find<QWidget>(w.get(), "rndDEM"));
        QCOMPARE(rounded->role(), QAccessible::StaticText);
        QCOMPARE(rounded->text(QAccessible::Name), QStringLiteral("3.91"));
        // The result itself is the name; its row and its heading, without markers, form the
        // description.
        QCOMPARE(rounded->text(QAccessible::Description), QStringLiteral("Deutsche Mark (DEM), Abgerundet"));
        QStringList labelledBy;
        // Each entry pairs an interface with its relation. The filter must let through labels
        // only, and the row is expected ahead of the heading.
        for (const auto& [face, relation] : rounded->relations(QAccessible::Label)) {
            QCOMPARE(relation, QAccessible::Label);
            labelledBy << face->object()->objectName();
        }
        QCOMPARE(labelledBy, QStringList({"lblDEM", "lblRounded"}));

        QAccessibleInterface* list = QAccessible::queryAccessibleInterface(Find<QWidget>(w.get(), "selCurrency"));
        QStringList listLabels;
        for (const auto& pair : list->relations(QAccessible::Label)) listLabels << pair.first->text(QAccessible::Name);
        QCOMPARE(listLabels, QStringList({QStringLiteral("Münzeinheit des Betrags")}));
        // The list's label is there for screen readers only: it names the list but is not shown in
        // the window.
        QVERIFY(!Find<QWidget>(w.get(), "lblCurrencyList")->isVisible());
    }

private:
    std::unique_ptr<test::ConfigHome> config_;
};

QTEST_MAIN(InputTest)
#include "tst_input.moc"
