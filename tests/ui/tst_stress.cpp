// The window kept busy: huge pasted amounts, a thousand presses and
// language switches, the About box opened a hundred times. No crash, no
// dialog left open, and memory back near where it started.
#include <QAction>
#include <QClipboard>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

#include "support.h"

using namespace ambimint;
using test::Find;
using test::LabelText;

namespace {

long ResidentKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').first().toLong();
    return 0;
}

// AddressSanitizer holds freed memory in quarantine: no bound means anything there.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kMeasured = false;
#else
constexpr bool kMeasured = true;
#endif
constexpr long kGrowthBoundKb = 16 * 1024;

void ExpectBounded(const char* what, long beforeKb)
{
    const long growth = ResidentKb() - beforeKb;
    qInfo("%s: resident memory grew by %ld KB", what, growth);
    if (kMeasured) QVERIFY2(growth < kGrowthBoundKb, what);
}

}  // namespace

class StressTest : public QObject {
    Q_OBJECT

private slots:
    void init() { config_ = std::make_unique<test::ConfigHome>(); }
    void cleanup() { config_.reset(); }

    void aPastedMegabyte()
    {
        auto w = test::StartWindow();
        auto* edit = Find<QLineEdit>(w.get(), "edtValue");
        auto* button = Find<QPushButton>(w.get(), "btnCalculate");
        // A megabyte of zeros is the amount 0; a one before them is beyond range.
        QGuiApplication::clipboard()->setText(QString(1 << 20, QLatin1Char('0')));
        edit->setFocus();
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(edit->text().size(), 1 << 20);
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(LabelText(w.get(), "rndDEM"), QStringLiteral("0.00"));
        edit->setText(QLatin1Char('1') + QString(1 << 20, QLatin1Char('0')));
        const test::Modal report = test::AnswerModal([&] { QTest::mouseClick(button, Qt::LeftButton); });
        QCOMPARE(report.text, QStringLiteral("Not a valid value."));
        QVERIFY(!QApplication::activeModalWidget());
    }

    void aThousandCalculations()
    {
        auto w = test::StartWindow();
        auto* edit = Find<QLineEdit>(w.get(), "edtValue");
        auto* button = Find<QPushButton>(w.get(), "btnCalculate");
        auto* currency = Find<QComboBox>(w.get(), "selCurrency");
        const long before = ResidentKb();
        for (int i = 0; i < 1000; ++i) {
            edit->setText(QString::number(i) + QStringLiteral(".5"));
            currency->setCurrentIndex(i % 12);
            QTest::mouseClick(button, Qt::LeftButton);
        }
        QCOMPARE(LabelText(w.get(), "valDEM"), QStringLiteral("999.5"));  // 999 % 12 is DEM
        ExpectBounded("1000 calculations", before);
    }

    void aThousandLanguageSwitches()
    {
        auto w = test::StartWindow();
        const char* items[] = {"Dutch1", "Deutsch1", "Franais1", "English1"};
        const long before = ResidentKb();
        for (int i = 0; i < 1000; ++i) Find<QAction>(w.get(), items[i % 4])->trigger();
        QCOMPARE(Main::CurrentLanguage, 0);
        QVERIFY(config_->read().contains("Language=0"));
        ExpectBounded("1000 language switches", before);
    }

    void theAboutBoxAHundredTimes()
    {
        auto w = test::StartWindow();
        const long before = ResidentKb();
        int opened = 0;
        for (int i = 0; i < 100; ++i)
            opened += test::AnswerModal([&] { Find<QAction>(w.get(), "About1")->trigger(); }).shown;
        QCOMPARE(opened, 100);
        QVERIFY(!QApplication::activeModalWidget());
        QCOMPARE(w->findChildren<QDialog*>().size(), 0);
        ExpectBounded("100 About boxes", before);
    }

private:
    std::unique_ptr<test::ConfigHome> config_;
};

QTEST_MAIN(StressTest)
#include "tst_stress.moc"
