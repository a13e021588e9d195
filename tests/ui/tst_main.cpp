// The main window as a user meets it: start state, Calculate, the two
// reports, the activation rule and the keyboard.
#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QProxyStyle>
#include <QStyle>
#include <QStyleFactory>
#include <QToolButton>
#include <QtTest>

#include "core/locale.h"
#include "support.h"
#include "ui/Application.h"
#include "ui/Icon.h"

using namespace ambimint;
using test::Calculate;
using test::Find;
using test::LabelText;

namespace {

const char* const kLabels[] = {"valEuro", "rndEuro", "valATS", "rndATS", "valBEF", "rndBEF", "valDEM", "rndDEM",
                               "valESP",  "rndESP",  "valFIM", "rndFIM", "valFRF", "rndFRF", "valIEP", "rndIEP",
                               "valITL",  "rndITL",  "valLUF", "rndLUF", "valNLG", "rndNLG", "valPTE", "rndPTE"};

QStringList AllLabels(const QWidget* w)
{
    QStringList texts;
    for (const char* name : kLabels) texts << LabelText(w, name);
    return texts;
}

}  // namespace

class MainWindowTest : public QObject {
    Q_OBJECT

private slots:
    void init() { config_ = std::make_unique<test::ConfigHome>(); }
    void cleanup() { config_.reset(); }

    void startsInItsDesignState()
    {
        auto w = test::StartWindow();
        QCOMPARE(w->windowTitle(), QStringLiteral("Ambimint"));
        QCOMPARE(Find<QLabel>(w.get(), "lblAmount")->text(), QStringLiteral("A&mount:"));
        QCOMPARE(Find<QPushButton>(w.get(), "btnCalculate")->text(), QStringLiteral("C&alculate"));
        auto* edit = Find<QLineEdit>(w.get(), "edtValue");
        QCOMPARE(edit->text(), QStringLiteral("0"));
        QCOMPARE(edit->selectedText(), QStringLiteral("0"));
        QCOMPARE(QApplication::focusWidget(), edit);
        QCOMPARE(Find<QComboBox>(w.get(), "selCurrency")->currentText(), QStringLiteral("Euro"));
        QCOMPARE(Find<QComboBox>(w.get(), "selCurrency")->count(), 12);
        QVERIFY(Find<QRadioButton>(w.get(), "lblEuro")->isChecked());
        for (const QString& text : AllLabels(w.get())) QCOMPARE(text, QStringLiteral("0"));
        QVERIFY(Find<QAction>(w.get(), "English1")->isChecked());
        QVERIFY(!Find<QAction>(w.get(), "Copyroundedvalue1")->isChecked());
        QVERIFY(Find<QLabel>(w.get(), "valDEM")->font().bold());
        QVERIFY(!Find<QLabel>(w.get(), "rndDEM")->font().bold());
        QVERIFY(!Find<QLabel>(w.get(), "lblValue")->font().bold());
        QCOMPARE(Find<QAction>(w.get(), "Copy1")->shortcut().toString(QKeySequence::NativeText),
                 QStringLiteral("Ctrl+C"));
    }

    void layoutFollowsTheDesign()
    {
        auto w = test::StartWindow();
        const double s = w->designScale();
        auto at = [s](int l, int t, int wd, int h) {
            return QRect(qRound(l * s), qRound(t * s), qRound(wd * s), qRound(h * s));
        };
        QCOMPARE(Find<QWidget>(w.get(), "clientArea")->size(), at(0, 0, 453, 274).size());
        QCOMPARE(Find<QWidget>(w.get(), "edtValue")->geometry(), at(72, 8, 121, 21));
        QCOMPARE(Find<QWidget>(w.get(), "selCurrency")->geometry(), at(200, 8, 97, 21));
        QCOMPARE(Find<QWidget>(w.get(), "btnCalculate")->geometry(), at(304, 8, 75, 25));
        QCOMPARE(Find<QWidget>(w.get(), "lblPTE")->geometry(), at(48, 248, 177, 17));
        QCOMPARE(Find<QWidget>(w.get(), "valITL")->geometry(), at(232, 200, 129, 13));
        QCOMPARE(Find<QWidget>(w.get(), "rndEuro")->geometry(), at(368, 72, 81, 13));
        QCOMPARE(w->minimumSize(), w->maximumSize());  // fixed size
        QVERIFY(!(w->windowFlags() & Qt::WindowMaximizeButtonHint));
        QVERIFY(w->windowFlags() & Qt::WindowMinimizeButtonHint);
        const QStringList menus = {"&File", "&Edit", "&Language", "&Help"};
        QStringList seen;
        for (QAction* a : w->menuBar()->actions()) seen << a->text();
        QCOMPARE(seen, menus);
        QStringList languages;
        for (QAction* a : Find<QMenu>(w.get(), "Language1")->actions()) languages << a->text();
        QCOMPARE(languages, (QStringList{"&Deutsch", "&English", "F&rançais", "&Nederlands"}));
        // The bold results of the start fit their labels.
        auto* valEuro = Find<QLabel>(w.get(), "valEuro");
        Calculate(w.get(), QStringLiteral("100"), 3);
        for (const char* name : kLabels) {
            auto* label = Find<QLabel>(w.get(), name);
            QVERIFY2(label->fontMetrics().horizontalAdvance(label->text()) <= label->width(), name);
        }
        QCOMPARE(valEuro->size(), at(232, 72, 129, 13).size());
    }

    void calculate_data()
    {
        QTest::addColumn<QString>("amount");
        QTest::addColumn<int>("source");
        QTest::addColumn<QStringList>("texts");
        QTest::newRow("1 Euro") << "1" << 0 << QStringList{"1",       "1.00", "13.7603",  "13.76", "40.3399", "40",
                                                           "1.95583", "1.96", "166.386",  "166",   "5.94573", "5.95",
                                                           "6.55957", "6.56", "0.787564", "0.79",  "1936.27", "1936",
                                                           "40.3399", "40",   "2.20371",  "2.20",  "200.482", "200"};
        QTest::newRow("100 DEM") << "100" << 3
                                 << QStringList{"51.1291881196218",
                                                "51.13",
                                                "703.552967282433",
                                                "703.55",
                                                "2062.54633582673",
                                                "2063",
                                                "100",
                                                "100.00",
                                                "8507.1810944714",
                                                "8507",
                                                "304.000347678479",
                                                "304.00",
                                                "335.385488513828",
                                                "335.39",
                                                "40.2675079122419",
                                                "40.27",
                                                "98999.9130803802",
                                                "99000",
                                                "2062.54633582673",
                                                "2063",
                                                "112.673903151092",
                                                "112.67",
                                                "10250.481892598",
                                                "10250"};
    }
    void calculate()
    {
        QFETCH(QString, amount);
        QFETCH(int, source);
        QFETCH(QStringList, texts);
        auto w = test::StartWindow();
        Calculate(w.get(), amount, source);
        QCOMPARE(AllLabels(w.get()), texts);
    }

    void noSelectedCurrencyMeansEuro()
    {
        auto w = test::StartWindow();
        Calculate(w.get(), QStringLiteral("2"), -1);
        QCOMPARE(LabelText(w.get(), "valATS"), QStringLiteral("27.5206"));
    }

    void invalidAmountChangesNothing()
    {
        auto w = test::StartWindow();
        Calculate(w.get(), QStringLiteral("100"), 3);
        const QStringList before = AllLabels(w.get());
        const test::Modal report = test::AnswerModal([&] { Calculate(w.get(), QStringLiteral("1,5"), 0); },
                                                     [](QWidget* box) { QTest::keyClick(box, Qt::Key_Escape); });
        QVERIFY(report.shown);
        QCOMPARE(report.title, QStringLiteral("Error"));
        QCOMPARE(report.text, QStringLiteral("Not a valid value."));
        QCOMPARE(report.icon, QMessageBox::Critical);
        QCOMPARE(report.buttons, QStringList{QStringLiteral("OK")});
        QCOMPARE(AllLabels(w.get()), before);
        QCOMPARE(Find<QLineEdit>(w.get(), "edtValue")->text(), QStringLiteral("1,5"));
        QVERIFY(!QApplication::activeModalWidget());
    }

    void overflow_data()
    {
        QTest::addColumn<QString>("amount");
        QTest::addColumn<int>("source");
        QTest::addColumn<int>("written");
        QTest::newRow("ATS product") << "1e4931" << 0 << 2;
        QTest::newRow("into euro from IEP") << "9.4e4931" << 7 << 0;
    }
    void overflow()
    {
        QFETCH(QString, amount);
        QFETCH(int, source);
        QFETCH(int, written);
        auto w = test::StartWindow();
        Calculate(w.get(), QStringLiteral("1"), 0);
        const QStringList before = AllLabels(w.get());
        const test::Modal report = test::AnswerModal([&] { Calculate(w.get(), amount, source); });
        QCOMPARE(report.objectName, QStringLiteral("ErrorReport"));
        QCOMPARE(report.title, QStringLiteral("Ambimint"));
        QCOMPARE(report.text, QStringLiteral("Floating point overflow."));
        QCOMPARE(report.buttons, QStringList{QStringLiteral("OK")});
        const QStringList after = AllLabels(w.get());
        for (int i = 0; i < after.size(); ++i) {
            if (i < written)
                QCOMPARE(after[i], QStringLiteral("1E4931"));
            else
                QCOMPARE(after[i], before[i]);
        }
        QVERIFY(w->isVisible());
    }

    void activationRunsOnce()
    {
        auto w = test::StartWindow();
        auto* currency = Find<QComboBox>(w.get(), "selCurrency");
        currency->setCurrentIndex(3);
        test::AnswerModal([&] { Calculate(w.get(), QStringLiteral("x"), 3); });
        QCOMPARE(currency->currentIndex(), 3);
        // Another window in front and back again.
        QWidget other;
        other.show();
        other.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&other));
        w->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(w.get()));
        QCOMPARE(currency->currentIndex(), 3);
    }

    void tabOrderWrapsOverTheSelectedRow()
    {
        auto w = test::StartWindow();
        Find<QRadioButton>(w.get(), "lblDEM")->setChecked(true);
        const QStringList forward = {"selCurrency", "btnCalculate", "lblDEM", "edtValue"};
        for (const QString& name : forward) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget()->objectName(), name);
        }
        QCOMPARE(Find<QLineEdit>(w.get(), "edtValue")->selectedText(), QStringLiteral("0"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
        QCOMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("lblDEM"));
    }

    void arrowsMoveThroughEveryControl()
    {
        auto w = test::StartWindow();
        Find<QRadioButton>(w.get(), "lblNLG")->setChecked(true);
        Find<QPushButton>(w.get(), "btnCalculate")->setFocus(Qt::TabFocusReason);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
        QCOMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("lblEuro"));
        QVERIFY(Find<QRadioButton>(w.get(), "lblEuro")->isChecked());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Up);
        QCOMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("btnCalculate"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Left);
        QCOMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("selCurrency"));

        Find<QRadioButton>(w.get(), "lblPTE")->setChecked(true);
        Find<QRadioButton>(w.get(), "lblPTE")->setFocus(Qt::TabFocusReason);
        auto* edit = Find<QLineEdit>(w.get(), "edtValue");
        edit->setText(QStringLiteral("123"));
        edit->deselect();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
        QCOMPARE(QApplication::focusWidget(), edit);
        QCOMPARE(edit->selectedText(), QStringLiteral("123"));
        QVERIFY(Find<QRadioButton>(w.get(), "lblPTE")->isChecked());
    }

    void mnemonics()
    {
        auto w = test::StartWindow();
        auto* button = Find<QPushButton>(w.get(), "btnCalculate");
        // A letter alone on the button picks a row.
        button->setFocus(Qt::TabFocusReason);
        QTest::keyClick(button, Qt::Key_K);
        QCOMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("lblDEM"));
        QVERIFY(Find<QRadioButton>(w.get(), "lblDEM")->isChecked());
        // ... and on a selector, the button's letter calculates.
        Find<QLineEdit>(w.get(), "edtValue")->setText(QStringLiteral("2"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_A);
        QCOMPARE(LabelText(w.get(), "valEuro"), QStringLiteral("2"));
        // Alt+M from anywhere goes to the amount.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_M, Qt::AltModifier);
        QCOMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("edtValue"));
        // Alt+A from the amount box calculates, before the next key is read.
        Find<QLineEdit>(w.get(), "edtValue")->setText(QStringLiteral("3"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::AltModifier);
        QCOMPARE(LabelText(w.get(), "valEuro"), QStringLiteral("3"));
        // Alt+K selects and focuses the DEM row at once.
        Find<QRadioButton>(w.get(), "lblEuro")->setChecked(true);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_K, Qt::AltModifier);
        QVERIFY(Find<QRadioButton>(w.get(), "lblDEM")->isChecked());
        QCOMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("lblDEM"));
    }

    void enterCalculatesOnlyOnTheButton()
    {
        auto w = test::StartWindow();
        auto* edit = Find<QLineEdit>(w.get(), "edtValue");
        edit->setText(QStringLiteral("5"));
        QTest::keyClick(edit, Qt::Key_Return);
        QCOMPARE(LabelText(w.get(), "valEuro"), QStringLiteral("0"));
        auto* button = Find<QPushButton>(w.get(), "btnCalculate");
        button->setFocus(Qt::TabFocusReason);
        QTest::keyClick(button, Qt::Key_Return);
        QCOMPARE(LabelText(w.get(), "valEuro"), QStringLiteral("5"));
        edit->setText(QStringLiteral("6"));
        QTest::keyClick(button, Qt::Key_Space);
        QCOMPARE(LabelText(w.get(), "valEuro"), QStringLiteral("6"));
    }

    void longTextIsCutAtTheLabelEdge()
    {
        auto w = test::StartWindow();
        auto* label = Find<QLabel>(w.get(), "valITL");
        const QSize size = label->size();
        Calculate(w.get(), QStringLiteral("-1.23456789012345e-300"), 0);
        QCOMPARE(label->text(), QStringLiteral("-2.39045676860933E-297"));
        QCOMPARE(label->size(), size);
        QVERIFY(!label->wordWrap());
    }

    void theIconArrivesOnceTheWindowIsDrawn()
    {
        QApplication::setWindowIcon(QIcon());
        SetUpApplication(*qApp);
        QVERIFY2(QApplication::windowIcon().isNull(), "the first frame does not wait for the icon");
        auto w = test::StartWindow();
        QTRY_VERIFY(!w->windowIcon().isNull());
        QCOMPARE(w->windowIcon().availableSizes(), ProgramIcon().availableSizes());
    }

    // The menu bar's overflow button reads its image only when drawn, and it
    // is the style's own image then.
    void theOverflowButtonDrawsTheStylesImage()
    {
        SetUpApplication(*qApp);
        auto w = test::StartWindow();
        auto* button = w->menuBar()->findChild<QToolButton*>(QStringLiteral("qt_menubar_ext_button"));
        QVERIFY(button);
        auto* proxy = qobject_cast<QProxyStyle*>(QApplication::style());
        QVERIFY(proxy);
        std::unique_ptr<QStyle> plain(QStyleFactory::create(proxy->baseStyle()->name()));
        QVERIFY(plain);
        for (const int side : {16, 32}) {
            const QImage expected =
                plain->standardIcon(QStyle::SP_ToolBarHorizontalExtensionButton).pixmap(side, side).toImage();
            QVERIFY(!expected.isNull());
            QCOMPARE(button->icon().pixmap(side, side).toImage(), expected);
        }
    }

    void aLocaleChangeRereadsTheDecimalSymbol()
    {
        SetUpApplication(*qApp);
        qputenv("LC_ALL", "C");
        SetDecimalSymbol(',');
        QEvent change(QEvent::LocaleChange);
        QCoreApplication::sendEvent(qApp, &change);
        QCOMPARE(DecimalSymbol(), '.');
        qunsetenv("LC_ALL");
    }

    void exitClosesAtOnce()
    {
        auto w = test::StartWindow();
        Calculate(w.get(), QStringLiteral("1"), 0);
        Find<QAction>(w.get(), "Exit1")->trigger();
        QVERIFY(!w->isVisible());
        QVERIFY(!QApplication::activeModalWidget());
    }

private:
    std::unique_ptr<test::ConfigHome> config_;
};

QTEST_MAIN(MainWindowTest)
#include "tst_main.moc"
