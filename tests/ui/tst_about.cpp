// The About box: its texts in each language, its two figures, its keys.
#include <QAction>
#include <QDialog>
#include <QPushButton>
#include <QtTest>

#include "support.h"
#include "ui/About.h"
#include "ui/Icon.h"

using namespace ambimint;
using test::Find;

namespace {
// One gibibyte in bytes. The box shows kilobytes, so each kGiB appears as 2^30 / 1024 = 1048576
// KB.
const uint64_t kGiB = 1ULL << 30;
}

// Runs the box in two ways: opened from the About1 action of a started window, where AnswerModal
// reads and closes it, or built directly as a TAboutBox without a parent when only labels or
// geometry matter. In both cases the figures come from the source set with SetMemoryFiguresSource,
// which a test may replace before it makes the box.
class AboutTest : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        // The configuration must exist before a window starts, because texts() writes the language
        // into it first and StartWindow comes after.
        config_ = std::make_unique<test::ConfigHome>();
        // The source outlives a single test, so each one starts from the same known pair: 2 GiB
        // and 37 percent.
        SetMemoryFiguresSource([] { return MemoryFigures{2 * kGiB, 37}; });
    }
    void cleanup()
    {
        // Drops the source a test has set. The one in figuresAreReadAtEachOpening refers to a
        // local counter, which is gone once that test returns.
        SetMemoryFiguresSource({});
        config_.reset();
    }

    void texts_data()
    {
        QTest::addColumn<int>("language");
        QTest::addColumn<QStringList>("texts");  // title, translation, free copy, physical, resources
        QTest::newRow("English") << 0
                                 << QStringList{"About Ambimint", "Translation:", "This software may be copied freely.",
                                                "Physical memory available to Windows:", "System resources:"};
        QTest::newRow("Dutch") << 1
                               << QStringList{"Info", "Vertaling:", "Dit programma mag vrij verspreid worden.",
                                              "Fysiek beschikbaar geheugen:", "Systeembronnen:"};
        QTest::newRow("German") << 2
                                << QStringList{"Info", "Übersetzung:", "Dieses Programm darf kopiert werden.",
                                               "Verfügbar realer Speicher:", "Systemressourcen:"};
        QTest::newRow("French") << 3
                                << QStringList{"A propos d'Ambimint",
                                               "Traduction:", "Ce programme peut être distribué librement.",
                                               "Mémoire physique disponible:", "Ressources système:"};
        // A stored number with no language of its own must give the same texts as English.
        QTest::newRow("outside 0..3") << 7
                                      << QStringList{"About Ambimint",
                                                     "Translation:", "This software may be copied freely.",
                                                     "Physical memory available to Windows:", "System resources:"};
    }
    void texts()
    {
        QFETCH(int, language);
        QFETCH(QStringList, texts);
        // The English row writes nothing, so it also covers a configuration without a Language
        // entry. The other rows, 7 included, store theirs before the window starts.
        if (language != 0) config_->writeSection("Language=" + QByteArray::number(language));
        auto w = test::StartWindow();
        QStringList seen;
        // The first function opens the box, the second is handed the open dialog. The labels are
        // therefore read while it is up, and the Return key ends it so that trigger() can come
        // back.
        const test::Modal box = test::AnswerModal(
            [&] { Find<QAction>(w.get(), "About1")->trigger(); },
            [&](QWidget* dialog) {
                // The order of collection matters: title and four captions as in the texts column,
                // then the three texts that are the same in every row.
                seen << dialog->windowTitle();
                for (const char* name : {"lblTranslation", "lblFreeCopy", "lblPhys", "lblRes"})
                    seen << test::LabelText(dialog, name);
                seen << test::LabelText(dialog, "Label1") << test::LabelText(dialog, "valPhys")
                     << test::LabelText(dialog, "valRes");
                QTest::keyClick(dialog, Qt::Key_Return);
            });
        QCOMPARE(box.objectName, QStringLiteral("AboutBox"));
        // Version and figures do not change with the language, so they are added to each row's
        // expectation. 2 GiB is 2 * 1048576 = 2097152 KB.
        QCOMPARE(seen, texts + QStringList({"Ambimint v1.2", "2097152 KB", "37 %"}));
        QVERIFY(!QApplication::activeModalWidget());
    }

    void figures_data()
    {
        // The byte count needs 64 bits: 24 GiB is 25769803776, well past what 32 bits hold.
        QTest::addColumn<quint64>("bytes");
        QTest::addColumn<int>("load");
        QTest::addColumn<QString>("physical");
        QTest::addColumn<QString>("resources");
        QTest::newRow("2 GiB, no load") << quint64(2 * kGiB) << 0 << "2097152 KB"
                                        << "0 %";
        QTest::newRow("24 GiB, full") << quint64(24 * kGiB) << 100 << "25165824 KB"
                                      << "100 %";
        QTest::newRow("64 MiB") << quint64(67108864) << 45 << "65536 KB"
                                << "45 %";
        // 1000000 / 1024 is 976.5625, which is shown with six significant digits and the last one
        // rounded up: 976.563.
        QTest::newRow("not a multiple of 1024") << quint64(1000000) << 1 << "976.563 KB"
                                                << "1 %";
    }
    void figures()
    {
        QFETCH(quint64, bytes);
        QFETCH(int, load);
        QFETCH(QString, physical);
        QFETCH(QString, resources);
        // Replaces the source from init() before the box is built. The labels are read without
        // showing the box, so they must be filled by then.
        SetMemoryFiguresSource([=] { return MemoryFigures{bytes, load}; });
        TAboutBox box(nullptr);
        QCOMPARE(test::LabelText(&box, "valPhys"), physical);
        QCOMPARE(test::LabelText(&box, "valRes"), resources);
    }

    void figuresStayInsideTheBox()
    {
        // 2^50 bytes are 1099511627776 KB, a figure of 13 digits, next to the longest percentage.
        SetMemoryFiguresSource([] { return MemoryFigures{1ULL << 50, 100}; });  // a petabyte
        TAboutBox box(nullptr);
        for (int language = 0; language < 4; ++language) {
            box.SetLanguage(language);
            // The box is never shown here, so the activation step is called by hand, after the
            // language is set and before any position is measured.
            box.FormActivate();
            auto* figure = Find<QLabel>(&box, "valPhys");
            // right() is the last column a widget covers, so being less than the box width means
            // that the whole figure is inside.
            QVERIFY(figure->geometry().right() < box.width());
            // The figure has to start beyond the last column of its caption, however long that is
            // in this language.
            QVERIFY(figure->x() > Find<QLabel>(&box, "lblPhys")->geometry().right());
            QVERIFY(Find<QLabel>(&box, "valRes")->x() > Find<QLabel>(&box, "lblRes")->geometry().right());
            QVERIFY(Find<QPushButton>(&box, "OKButton")->geometry().right() < box.width());
        }
    }

    void figuresAreReadAtEachOpening()
    {
        int openings = 0;
        // Call n answers n MiB and n percent. The braces evaluate from left to right, so the
        // counter is raised before it is used as the load. A call too many, for example while the
        // window starts, would shift the expected 1024 KB and 1 %.
        SetMemoryFiguresSource([&] { return MemoryFigures{1024ULL * 1024 * ++openings, openings}; });
        auto w = test::StartWindow();
        QStringList seen;
        for (int i = 0; i < 2; ++i)
            test::AnswerModal([&] { Find<QAction>(w.get(), "About1")->trigger(); },
                              [&](QWidget* dialog) {
                                  seen << test::LabelText(dialog, "valPhys") << test::LabelText(dialog, "valRes");
                                  QTest::keyClick(dialog, Qt::Key_Return);
                              });
        QCOMPARE(seen, (QStringList{"1024 KB", "1 %", "2048 KB", "2 %"}));
    }

    void escapeLeavesItOpenEnterCloses()
    {
        auto w = test::StartWindow();
        bool stillOpenAfterEscape = false;
        // Neither Rejected (0) nor Accepted (1), so a finished signal that never comes is noticed.
        int result = -1;
        test::AnswerModal([&] { Find<QAction>(w.get(), "About1")->trigger(); },
                          [&](QWidget* dialog) {
                              // A plain QDialog rejects and hides itself on Escape; this one has
                              // to stay visible.
                              QTest::keyClick(dialog, Qt::Key_Escape);
                              stillOpenAfterEscape = dialog->isVisible();
                              auto* ok = Find<QPushButton>(dialog, "OKButton");
                              QVERIFY(ok->isDefault());
                              // Connected before the key is sent, since the signal is emitted
                              // while the dialog closes.
                              QObject::connect(static_cast<QDialog*>(dialog), &QDialog::finished,
                                               [&](int r) { result = r; });
                              // The Enter key of the keypad, where the other tests use Return.
                              QTest::keyClick(dialog, Qt::Key_Enter);
                          });
        QVERIFY(stillOpenAfterEscape);
        QCOMPARE(result, int(QDialog::Accepted));
        QVERIFY(!QApplication::activeModalWidget());
        QCOMPARE(w->findChildren<TAboutBox*>().size(), 0);  // destroyed after closing
    }

    void showsTheProgramIcon()
    {
        TAboutBox box(nullptr);
        const QPixmap image = Find<QLabel>(&box, "Image1")->pixmap();
        QCOMPARE(image.size(), QSize(32, 32));
        // The centre pixel stands for the picture: it must have the same colour as the program
        // icon drawn at 32 by 32.
        QCOMPARE(image.toImage().pixelColor(16, 16), ProgramIcon().pixmap(32, 32).toImage().pixelColor(16, 16));
        // Every rendered size is there, not one scaled from another.
        for (const int size : {16, 22, 24, 32, 48, 64, 128, 256})
            QVERIFY2(ProgramIcon().availableSizes().contains(QSize(size, size)), qPrintable(QString::number(size)));
        QVERIFY(!image.toImage().pixelColor(0, 0).alpha());  // a round coin: the corners are clear
    }

    void readsTheMachine()
    {
        const MemoryFigures figures = ReadMemoryFigures();
        // Only the ranges are checked: a total above zero, and a load from 0 to 100 with both ends
        // allowed.
        QVERIFY(figures.totalPhysicalBytes > 0);
        QVERIFY(figures.loadPercent >= 0 && figures.loadPercent <= 100);
    }

private:
    std::unique_ptr<test::ConfigHome> config_;
};

QTEST_MAIN(AboutTest)
#include "tst_about.moc"
