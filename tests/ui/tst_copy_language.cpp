// Edit > Copy with its two modes, and the four languages of the window.
#include <QAction>
#include <QClipboard>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QtTest>

#include "support.h"
#include "ui/Captions.h"

using namespace ambimint;
using test::Calculate;
using test::Find;
using test::LabelText;

namespace {

QString Clipboard() { return QGuiApplication::clipboard()->text(); }

// Puts a marker on the clipboard before the action runs. A Copy that does nothing then shows as
// the marker, where it might otherwise pass with the text of an earlier copy.
void Copy(QWidget* w)
{
    QGuiApplication::clipboard()->setText(QStringLiteral("<untouched>"));
    Find<QAction>(w, "Copy1")->trigger();
}

// The 28 texts the window shows for the caption table's rows.
QStringList ShownCaptions(const QWidget* w)
{
    // The list has to keep the order of the caption table, as it is compared with Column() item by
    // item. The first row is the text of the error report, which no control shows, so it is taken
    // from Main.
    QStringList texts{Main::InvalidValueText};
    for (const char* menu : {"File1"}) texts << Find<QMenu>(w, menu)->title();
    texts << Find<QAction>(w, "Exit1")->text() << Find<QMenu>(w, "Edit1")->title() << Find<QAction>(w, "Copy1")->text()
          << Find<QAction>(w, "Copyroundedvalue1")->text() << Find<QMenu>(w, "Language1")->title()
          << Find<QMenu>(w, "Help1")->title() << Find<QAction>(w, "License1")->text()
          << Find<QAction>(w, "About1")->text() << Find<QLabel>(w, "lblAmount")->text()
          << Find<QPushButton>(w, "btnCalculate")->text() << Find<QLabel>(w, "lblCopy")->text()
          << Find<QLabel>(w, "lblCurrency")->text() << Find<QLabel>(w, "lblValue")->text()
          << Find<QLabel>(w, "lblRounded")->text();
    for (const char* row : test::kSelectorNames) texts << Find<QRadioButton>(w, row)->text();
    return texts;
}

// The expected side of that comparison: one language's column of the table, converted from UTF-8.
QStringList Column(int language)
{
    QStringList texts;
    for (const char* cell : MainCaptions(language)) texts << QString::fromUtf8(cell);
    return texts;
}

}  // namespace

// Works on a started window by triggering its named actions, then reads the effect from the
// controls, the clipboard and the stored configuration. A window changes its configuration when
// the language or the copy mode changes, so each test has its own.
class CopyLanguageTest : public QObject {
    Q_OBJECT

private slots:
    void init() { config_ = std::make_unique<test::ConfigHome>(); }
    void cleanup() { config_.reset(); }

    void copiesZeroBeforeAnyCalculation()
    {
        auto w = test::StartWindow();
        Copy(w.get());
        QCOMPARE(Clipboard(), QStringLiteral("0"));
        // Switching to the rounded column before any calculation still copies a plain 0, without
        // decimals.
        Find<QAction>(w.get(), "Copyroundedvalue1")->trigger();
        Copy(w.get());
        QCOMPARE(Clipboard(), QStringLiteral("0"));
    }

    void copiesTheSelectedRowInTheChosenColumn()
    {
        auto w = test::StartWindow();
        // The 3 selects DEM in the currency list. 100 / 1.95583 gives 51.1291881196218 euro, in 15
        // significant digits.
        Calculate(w.get(), QStringLiteral("100"), 3);
        Copy(w.get());
        QCOMPARE(Clipboard(), QStringLiteral("51.1291881196218"));
        Find<QAction>(w.get(), "Copyroundedvalue1")->trigger();
        Copy(w.get());
        QCOMPARE(Clipboard(), QStringLiteral("51.13"));
        // The copy mode is still the rounded one here. The Luxembourg franc shares the rate of the
        // Belgian one, 40.3399 to the euro, so its result is the one in the BEF label.
        Find<QRadioButton>(w.get(), "lblLUF")->setChecked(true);
        Copy(w.get());
        QCOMPARE(Clipboard(), LabelText(w.get(), "rndBEF"));
        // The second trigger goes back to the full value: 51.1291881196218 * 40.3399 =
        // 2062.54633582673.
        Find<QAction>(w.get(), "Copyroundedvalue1")->trigger();
        Copy(w.get());
        QCOMPARE(Clipboard(), QStringLiteral("2062.54633582673"));
        // An amount that is not read leaves the old results to copy.
        test::AnswerModal([&] { Calculate(w.get(), QStringLiteral("abc"), 0); });
        // The row is changed after the failed reading, and the copy still belongs to the 100 DEM
        // from before: 51.1291881196218 * 200.482.
        Find<QRadioButton>(w.get(), "lblPTE")->setChecked(true);
        Copy(w.get());
        QCOMPARE(Clipboard(), QStringLiteral("10250.481892598"));
    }

    void ctrlCInTheAmountBoxCopiesTheResult()
    {
        auto w = test::StartWindow();
        Calculate(w.get(), QStringLiteral("1"), 0);
        Find<QRadioButton>(w.get(), "lblITL")->setChecked(true);
        auto* edit = Find<QLineEdit>(w.get(), "edtValue");
        edit->setFocus();
        // With the amount selected, the line edit's own copy would put "1" on the clipboard. The
        // lira result shows that the window's Copy has taken the key.
        edit->selectAll();
        QGuiApplication::clipboard()->setText(QStringLiteral("<untouched>"));
        QTest::keyClick(edit, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(Clipboard(), QStringLiteral("1936.27"));
    }

    void togglingTwiceReturnsAndStores()
    {
        auto w = test::StartWindow();
        auto* mode = Find<QAction>(w.get(), "Copyroundedvalue1");
        mode->trigger();
        QVERIFY(mode->isChecked());
        // The file is read directly after the trigger, so the mode must be written at once and not
        // when the window closes. The blank in the key is stored as %20.
        QVERIFY(config_->read().contains("Copy%20rounded=1"));
        // Bold marks the column that Copy takes, so it has to move with the mode.
        QVERIFY(Find<QLabel>(w.get(), "rndNLG")->font().bold());
        QVERIFY(!Find<QLabel>(w.get(), "valNLG")->font().bold());
        mode->trigger();
        QVERIFY(!mode->isChecked());
        QVERIFY(config_->read().contains("Copy%20rounded=0"));
        QVERIFY(Find<QLabel>(w.get(), "valNLG")->font().bold());
        // The heading stays regular even while its column is the bold one.
        QVERIFY(!Find<QLabel>(w.get(), "lblValue")->font().bold());
    }

    void languages_data()
    {
        QTest::addColumn<QString>("item");
        // The index is the column of the caption table and also the number stored as Language.
        QTest::addColumn<int>("index");
        QTest::newRow("Nederlands") << "Dutch1" << 1;
        QTest::newRow("Deutsch") << "Deutsch1" << 2;
        QTest::newRow("Français") << "Franais1" << 3;
        QTest::newRow("English") << "English1" << 0;
    }
    void languages()
    {
        QFETCH(QString, item);
        QFETCH(int, index);
        auto w = test::StartWindow();
        // Sets an amount, a currency, a row and a copy mode that differ from a fresh window, so
        // that a change of language that resets one of them is seen below.
        Calculate(w.get(), QStringLiteral("100"), 3);
        Find<QRadioButton>(w.get(), "lblFIM")->setChecked(true);
        Find<QAction>(w.get(), "Copyroundedvalue1")->trigger();
        const QString before = LabelText(w.get(), "valESP");

        // The temporary byte array lives until the whole statement ends, so the pointer is still
        // valid while Find looks up the name.
        Find<QAction>(w.get(), item.toLatin1().constData())->trigger();
        QCOMPARE(ShownCaptions(w.get()), Column(index));
        QCOMPARE(Main::CurrentLanguage, index);
        // Exactly one of the four items may be checked, the one just chosen.
        for (const char* name : {"Deutsch1", "English1", "Franais1", "Dutch1"})
            QCOMPARE(Find<QAction>(w.get(), name)->isChecked(), item == QLatin1String(name));
        QVERIFY(config_->read().contains("Language=" + QByteArray::number(index)));
        // Nothing else moves.
        QCOMPARE(LabelText(w.get(), "valESP"), before);
        QCOMPARE(Find<QLineEdit>(w.get(), "edtValue")->text(), QStringLiteral("100"));
        QCOMPARE(Find<QComboBox>(w.get(), "selCurrency")->currentText(), QStringLiteral("DEM"));
        QVERIFY(Find<QRadioButton>(w.get(), "lblFIM")->isChecked());
        QVERIFY(Find<QAction>(w.get(), "Copyroundedvalue1")->isChecked());
        QVERIFY(Find<QLabel>(w.get(), "rndESP")->font().bold());
        QStringList languageItems;
        // Each language is listed under its own name, so these four items read the same in all of
        // them.
        for (QAction* a : Find<QMenu>(w.get(), "Language1")->actions()) languageItems << a->text();
        QCOMPARE(languageItems, (QStringList{"&Deutsch", "&English", "F&rançais", "&Nederlands"}));
        // The report speaks the language; its caption and button do not.
        const test::Modal report = test::AnswerModal([&] { Calculate(w.get(), QStringLiteral("x"), 3); });
        // The first row of the column is the report's text.
        QCOMPARE(report.text, Column(index).first());
        QCOMPARE(report.title, QStringLiteral("Error"));
        QCOMPARE(report.buttons, QStringList{QStringLiteral("OK")});
    }

    void everyCaptionFitsItsControl_data()
    {
        QTest::addColumn<QString>("item");
        QTest::newRow("English") << "English1";
        QTest::newRow("Nederlands") << "Dutch1";
        QTest::newRow("Deutsch") << "Deutsch1";
        QTest::newRow("Français") << "Franais1";
    }
    void everyCaptionFitsItsControl()
    {
        QFETCH(QString, item);
        auto w = test::StartWindow();
        Find<QAction>(w.get(), item.toLatin1().constData())->trigger();
        for (const char* row : test::kSelectorNames) {
            auto* selector = Find<QRadioButton>(w.get(), row);
            // The size hint includes the round indicator, so the whole control is measured against
            // the width it really has.
            QVERIFY2(selector->sizeHint().width() <= selector->width(), qPrintable(selector->text()));
        }
        auto* button = Find<QPushButton>(w.get(), "btnCalculate");
        // For the button only the text is measured. Its marker, the &, is counted too, which makes
        // the check a little stricter than what is drawn.
        QVERIFY2(button->fontMetrics().horizontalAdvance(button->text()) < button->width(), qPrintable(button->text()));
    }

    void englishFromTheMenuDropsTheColon()
    {
        auto w = test::StartWindow();
        // A window without a stored language shows a text that differs from the English column;
        // the table's caption, without the colon, comes with the choice in the menu. That choice
        // is stored even though it is number 0.
        QCOMPARE(Find<QLabel>(w.get(), "lblAmount")->text(), QStringLiteral("A&mount:"));
        Find<QAction>(w.get(), "English1")->trigger();
        QCOMPARE(Find<QLabel>(w.get(), "lblAmount")->text(), QStringLiteral("A&mount"));
        QVERIFY(config_->read().contains("Language=0"));
    }

    void headingsFollowTheirText()
    {
        auto w = test::StartWindow();
        auto* copy = Find<QLabel>(w.get(), "lblCopy");
        auto* currency = Find<QLabel>(w.get(), "lblCurrency");
        // The two headings grow in opposite directions: lblCopy keeps its right edge and
        // lblCurrency its left one, whatever the length of the new text.
        const int right = copy->geometry().right();
        const int left = currency->x();
        Find<QAction>(w.get(), "Dutch1")->trigger();
        QCOMPARE(copy->geometry().right(), right);
        QCOMPARE(currency->x(), left);
        QCOMPARE(currency->width(), currency->sizeHint().width());
    }

    void restartRestoresTheLanguage()
    {
        {
            // The inner block ends the first window before the second starts. Both use the same
            // configuration, which is the only thing that carries the language over.
            auto w = test::StartWindow();
            Find<QAction>(w.get(), "Dutch1")->trigger();
        }
        auto w = test::StartWindow();
        QVERIFY(Find<QAction>(w.get(), "Dutch1")->isChecked());
        QCOMPARE(ShownCaptions(w.get()), Column(1));
    }

private:
    std::unique_ptr<test::ConfigHome> config_;
};

QTEST_MAIN(CopyLanguageTest)
#include "tst_copy_language.moc"
