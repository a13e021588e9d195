// The settings store on a real INI file, and what the window makes of it:
// the stored language and copy mode at start, the writes, the failures.
#include <QAction>
#include <QComboBox>
#include <QFileDevice>
#include <QProcess>
#include <QScopeGuard>
#include <QSettings>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QLineEdit>
#include <QRadioButton>
#include <QtTest>

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>

#include "settings/settings.h"
#include "settings/settingtext.h"
#include "support.h"

using namespace ambimint;
using test::Find;
using test::LabelText;

namespace {
const QString kSection = QString::fromLatin1(kSettingsSection);
}

class SettingsTest : public QObject {
    Q_OBJECT

private slots:
    void init() { config_ = std::make_unique<test::ConfigHome>(); }
    void cleanup()
    {
        QFile::setPermissions(config_->file(), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        QFile::setPermissions(config_->path(),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        config_.reset();
    }

    void textToInteger_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("value");  // -99: no integer, the default
        const struct {
            const char* probe;
            const char* text;
            int value;
        } rows[] = {
            {"plain", "2", 2},
            {"plus", "+2", 2},
            {"dollar hex", "$2", 2},
            {"0x hex", "0x2", 2},
            {"0X with zero", "0X02", 2},
            {"leading spaces", "  2", 2},
            {"trailing space", "2 ", -99},
            {"decimal point", "2.0", -99},
            {"word", "two", -99},
            {"empty", "", -99},
            {"0x alone", "0x", -99},
            {"negative", "-1", -1},
            {"hex pattern", "$FFFFFFFF", -1},
            {"nine hex digits", "$100000000", -99},
            {"dollar alone", "$", -99},
            {"sign and dollar", "-$1", -99},
            {"sign alone", "-", -99},
            {"largest", "2147483647", 2147483647},
            {"beyond", "2147483648", -99},
            {"smallest", "-2147483648", INT32_MIN},
            {"tab", "\t2", -99},
        };
        for (const auto& r : rows) QTest::newRow(r.probe) << QString::fromLatin1(r.text) << r.value;
    }
    void textToInteger()
    {
        QFETCH(QString, text);
        QFETCH(int, value);
        const auto parsed = SettingTextToInteger(text.toStdString());
        QCOMPARE(parsed.value_or(-99), value);
    }

    void readsTheStoredTexts_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<int>("language");
        QTest::newRow("text 2") << QByteArray("Language=2") << 2;
        QTest::newRow("hex 0x3") << QByteArray("Language=0x3") << 3;
        QTest::newRow("leading space") << QByteArray("Language=\" 1\"") << 1;
        QTest::newRow("trailing space") << QByteArray("Language=\"1 \"") << 0;
        QTest::newRow("empty") << QByteArray("Language=") << 0;
        QTest::newRow("no such value") << QByteArray("Other=3") << 0;
    }
    void readsTheStoredTexts()
    {
        QFETCH(QByteArray, line);
        QFETCH(int, language);
        config_->writeSection(line);
        const auto store = OpenSettings(QStringLiteral("Software"));
        QCOMPARE(store->ReadIntegerSetting(kSection, QStringLiteral("Language"), 0), language);
    }

    void copyRoundedIsAnyNonZero_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("rounded");
        QTest::newRow("5") << QByteArray("5") << true;
        QTest::newRow("-1") << QByteArray("-1") << true;
        QTest::newRow("0") << QByteArray("0") << false;
        QTest::newRow("empty") << QByteArray("") << false;
        QTest::newRow("yes") << QByteArray("yes") << false;
        QTest::newRow("true") << QByteArray("true") << false;
    }
    void copyRoundedIsAnyNonZero()
    {
        QFETCH(QByteArray, text);
        QFETCH(bool, rounded);
        config_->writeSection("Copy%20rounded=" + text);
        const auto store = OpenSettings(QStringLiteral("Software"));
        QCOMPARE(store->ReadBoolSetting(kSection, QStringLiteral("Copy rounded"), false), rounded);
    }

    void readingCreatesNothing()
    {
        const auto store = OpenSettings(QStringLiteral("Software"));
        QCOMPARE(store->ReadIntegerSetting(kSection, QStringLiteral("Language"), 0), 0);
        QCOMPARE(store->ReadBoolSetting(kSection, QStringLiteral("Copy rounded"), false), false);
        QVERIFY(!QFile::exists(config_->file()));
    }

    void writesReadBack()
    {
        auto store = OpenSettings(QStringLiteral("Software"));
        store->WriteIntegerSetting(kSection, QStringLiteral("Language"), 3);
        store->WriteBoolSetting(kSection, QStringLiteral("Copy rounded"), true);
        store->WriteIntegerSetting(kSection, QStringLiteral("Language"), -7);
        QCOMPARE(store->ReadIntegerSetting(kSection, QStringLiteral("Language"), 0), -7);
        QVERIFY(store->ReadBoolSetting(kSection, QStringLiteral("Copy rounded"), false));
        const QByteArray file = config_->read();
        QVERIFY2(file.contains("Copy%20rounded=1"), file.constData());
        QVERIFY2(file.contains("Language=-7"), file.constData());
    }

    void typedValuesAreRefused_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::newRow("a list") << QByteArray("Language=1, 2");
        QTest::newRow("a typed value") << QByteArray("Language=@Variant(\\0\\0\\0\\x2\\0\\0\\0\\x2)");
    }
    void typedValuesAreRefused()
    {
        QFETCH(QByteArray, line);
        config_->writeSection(line + "\nCopy%20rounded=1");
        const auto store = OpenSettings(QStringLiteral("Software"));
        QVERIFY_THROWS_EXCEPTION(ERegistryException,
                                 store->ReadIntegerSetting(kSection, QStringLiteral("Language"), 0));
        try {
            store->ReadIntegerSetting(kSection, QStringLiteral("Language"), 0);
        } catch (const ERegistryException& e) {
            QCOMPARE(QString::fromStdString(e.what()), QStringLiteral("Invalid data type for 'Language'"));
        }
        // The other value is untouched, and a write repairs the bad one.
        QVERIFY(store->ReadBoolSetting(kSection, QStringLiteral("Copy rounded"), false));
        store->WriteIntegerSetting(kSection, QStringLiteral("Language"), 2);
        QCOMPARE(store->ReadIntegerSetting(kSection, QStringLiteral("Language"), 0), 2);
        QVERIFY(store->ReadBoolSetting(kSection, QStringLiteral("Copy rounded"), false));
    }

    void unreadableFile()
    {
        if (geteuid() == 0) QSKIP("root reads past file permissions");
        auto store = OpenSettings(QStringLiteral("Software"));
        config_->writeSection("Language=1");
        QFile::setPermissions(config_->file(), QFileDevice::WriteOwner);
        ExpectMessage([&] { store->ReadIntegerSetting(kSection, "Language", 0); }, "Failed to get data for 'Language'");
    }

    void readOnlyStore()
    {
        auto store = OpenSettings(QStringLiteral("Software"));
        config_->writeSection("Language=1");
        QVERIFY(config_->makeReadOnly());
        QCOMPARE(store->ReadIntegerSetting(kSection, "Language", 0), 1);
        ExpectMessage([&] { store->WriteIntegerSetting(kSection, "Language", 2); },
                      "Failed to set data for 'Language'");
        QCOMPARE(config_->read(), QByteArray("[Ambimint%20v1.0]\nLanguage=1\n"));
    }

    void unreadableFileIsAReadError()
    {
        // A directory where the file should be: unreadable as a file even for root.
        QVERIFY(QDir().mkpath(config_->file()));
        auto store = OpenSettings(QStringLiteral("Software"));
        ExpectMessage([&] { store->ReadIntegerSetting(kSection, "Language", 0); }, "Failed to get data for 'Language'");
        ExpectMessage([&] { store->WriteBoolSetting(kSection, "Copy rounded", true); },
                      "Failed to set data for 'Copy rounded'");
    }

    void folderThatCannotBeCreated()
    {
        // XDG_CONFIG_HOME below a plain file: no folder can be made there.
        config_->write("not a folder");
        qputenv("XDG_CONFIG_HOME", (config_->file() + QStringLiteral("/sub")).toUtf8());
        auto store = OpenSettings(QStringLiteral("Software"));
        QCOMPARE(store->ReadIntegerSetting(kSection, "Language", 5), 5);
        ExpectMessage([&] { store->WriteIntegerSetting(kSection, "Language", 1); },
                      "Failed to create key Ambimint v1.0");
        QCOMPARE(config_->read(), QByteArray("not a folder"));
    }

    // The window: what each stored state starts with.
    void startsWithTheStoredLanguage_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<int>("current");
        QTest::addColumn<QString>("marked");
        QTest::addColumn<QString>("amountCaption");
        QTest::newRow("nothing stored") << QByteArray() << 0 << "English1"
                                        << "A&mount:";
        QTest::newRow("Dutch") << QByteArray("Language=1") << 1 << "Dutch1"
                               << "Be&drag";
        QTest::newRow("German") << QByteArray("Language=2") << 2 << "Deutsch1"
                                << "Be&trag";
        QTest::newRow("French by hex") << QByteArray("Language=0x3") << 3 << "Franais1"
                                       << "&Montant";
        QTest::newRow("English") << QByteArray("Language=0") << 0 << "English1"
                                 << "A&mount:";
        QTest::newRow("outside 0..3") << QByteArray("Language=7") << 7 << "English1"
                                      << "A&mount:";
        QTest::newRow("negative") << QByteArray("Language=-1") << -1 << "English1"
                                  << "A&mount:";
    }
    void startsWithTheStoredLanguage()
    {
        QFETCH(QByteArray, line);
        QFETCH(int, current);
        QFETCH(QString, marked);
        QFETCH(QString, amountCaption);
        if (!line.isEmpty()) config_->writeSection(line);
        auto w = test::StartWindow();
        QCOMPARE(Main::CurrentLanguage, current);
        QVERIFY(Find<QAction>(w.get(), marked.toLatin1().constData())->isChecked());
        QCOMPARE(Find<QLabel>(w.get(), "lblAmount")->text(), amountCaption);
    }

    void startsWithTheStoredCopyMode()
    {
        config_->writeSection("Copy%20rounded=1");
        auto w = test::StartWindow();
        QVERIFY(Find<QAction>(w.get(), "Copyroundedvalue1")->isChecked());
        QVERIFY(Find<QLabel>(w.get(), "rndEuro")->font().bold());
        QVERIFY(!Find<QLabel>(w.get(), "valEuro")->font().bold());
    }

    void aBadLanguageSkipsTheRestOfTheActivation()
    {
        config_->writeSection("Language=1, 2\nCopy%20rounded=1");
        std::unique_ptr<TfrmMain> w;
        const test::Modal report = test::AnswerModal([&] { w = test::StartWindow(false); }, {}, 5000);
        QCOMPARE(report.title, QStringLiteral("Ambimint"));
        QCOMPARE(report.text, QStringLiteral("Invalid data type for 'Language'"));
        QCOMPARE(Find<QComboBox>(w.get(), "selCurrency")->currentIndex(), 0);
        QCOMPARE(Main::InvalidValueText, QStringLiteral("Not a valid value."));
        QCOMPARE(Main::CurrentLanguage, 0);
        QVERIFY(!Find<QAction>(w.get(), "Copyroundedvalue1")->isChecked());
        QVERIFY(!Find<QLabel>(w.get(), "valEuro")->font().bold());
        QVERIFY(!Find<QLabel>(w.get(), "rndEuro")->font().bold());
        // Choosing a language rewrites the value as a text; the next start reads it.
        Find<QAction>(w.get(), "Deutsch1")->trigger();
        w.reset();
        w = test::StartWindow();
        QCOMPARE(Main::CurrentLanguage, 2);
        QVERIFY(Find<QAction>(w.get(), "Copyroundedvalue1")->isChecked());
    }

    void aBadCopyModeKeepsTheLanguage()
    {
        config_->writeSection("Language=3\nCopy%20rounded=@Variant(\\0\\0\\0\\x2\\0\\0\\0\\x1)");
        std::unique_ptr<TfrmMain> w;
        const test::Modal report = test::AnswerModal([&] { w = test::StartWindow(false); }, {}, 5000);
        QCOMPARE(report.text, QStringLiteral("Invalid data type for 'Copy rounded'"));
        QCOMPARE(Main::CurrentLanguage, 3);
        QVERIFY(Find<QAction>(w.get(), "Franais1")->isChecked());
        QVERIFY(!Find<QAction>(w.get(), "Copyroundedvalue1")->isChecked());
        QVERIFY(!Find<QLabel>(w.get(), "valEuro")->font().bold());
    }

    void aFailedModeWriteLeavesTheOldHighlight()
    {
        auto w = test::StartWindow();
        config_->writeSection("Copy%20rounded=0");
        QVERIFY(config_->makeReadOnly());
        const test::Modal report = test::AnswerModal([&] { Find<QAction>(w.get(), "Copyroundedvalue1")->trigger(); });
        QCOMPARE(report.text, QStringLiteral("Failed to set data for 'Copy rounded'"));
        QVERIFY(Find<QAction>(w.get(), "Copyroundedvalue1")->isChecked());
        QVERIFY(Find<QLabel>(w.get(), "valEuro")->font().bold());
        QCOMPARE(config_->read(), QByteArray("[Ambimint%20v1.0]\nCopy%20rounded=0\n"));
    }

    void aFailedLanguageWriteLeavesTheMark()
    {
        auto w = test::StartWindow();
        // The store's folder turned into a file: the write cannot create it.
        QVERIFY(QDir(config_->path()).removeRecursively());
        QFile blocker(config_->path());
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        const test::Modal report = test::AnswerModal([&] { Find<QAction>(w.get(), "Dutch1")->trigger(); });
        QCOMPARE(report.text, QStringLiteral("Failed to create key Ambimint v1.0."));
        QCOMPARE(Find<QLabel>(w.get(), "lblAmount")->text(), QStringLiteral("Be&drag"));
        QCOMPARE(Main::CurrentLanguage, 1);
        QVERIFY(Find<QAction>(w.get(), "English1")->isChecked());
        QVERIFY(!Find<QAction>(w.get(), "Dutch1")->isChecked());
        QFile::remove(config_->path());
        QDir().mkpath(config_->path());
    }

    // A file the store cannot take as settings: reading it gives the
    // defaults, and the first write keeps it beside under a name that says
    // so, writes a fresh file and names both, once.
    void healsAFileItCannotRead_data()
    {
        QTest::addColumn<QByteArray>("content");
        QByteArray noise(300, '\0');
        quint32 seed = 20;
        for (char& byte : noise) {
            seed = seed * 1103515245u + 12345u;
            byte = static_cast<char>(seed >> 23);
        }
        QTest::newRow("300 random bytes") << noise;
        QTest::newRow("binary bytes") << QByteArray("\x00\xff\xfe[\x01\x02=\x03\n\x7f\x80\x81", 13);
        QTest::newRow("garbage text") << QByteArray("}{ not an ini file ]]]\n=== = =\n[[[");
        QTest::newRow("truncated in the section") << QByteArray("[Ambimint%20v1");
        QTest::newRow("a line that is no setting") << QByteArray("[Ambimint%20v1.0]\nLanguage 2\nCopy%20rounded=1\n");
        QTest::newRow("Latin-1 text") << QByteArray("; Einstellungen f\xfcr Ambimint\n[Ambimint%20v1.0]\nLanguage=1\n");
    }
    void healsAFileItCannotRead()
    {
        QFETCH(QByteArray, content);
        config_->write(content);
        auto store = OpenSettings(QStringLiteral("Software"));
        int language = -1;
        try {
            language = store->ReadIntegerSetting(kSection, "Language", 0);
        } catch (const ERegistryException& e) {
            qInfo("read: %s", e.what());
        }
        QVERIFY(language == 0 || language == -1 || language == 1);
        QVERIFY(!QFile::exists(config_->file() + ".unreadable"));  // reading sets nothing aside

        store->WriteIntegerSetting(kSection, "Language", 2);
        QCOMPARE(config_->read(), QByteArray("[Ambimint%20v1.0]\nLanguage=2\n"));
        QCOMPARE(ReadFile(config_->file() + ".unreadable"), content);
        const std::optional<SettingsRepair> repair = store->TakeRepair();
        QVERIFY(repair.has_value());
        QCOMPARE(repair->file, config_->file());
        QCOMPARE(repair->keptAs, config_->file() + ".unreadable");
        QVERIFY(!store->TakeRepair());
        store->WriteBoolSetting(kSection, "Copy rounded", true);
        QVERIFY(!store->TakeRepair());
        QCOMPARE(store->ReadIntegerSetting(kSection, "Language", 0), 2);

        // Broken again later: kept under the next free name.
        config_->write(content);
        store->WriteIntegerSetting(kSection, "Language", 3);
        QCOMPARE(store->TakeRepair()->keptAs, config_->file() + ".unreadable.2");
        QCOMPARE(ReadFile(config_->file() + ".unreadable"), content);
        QCOMPARE(Entries(), QStringList({"ambimint.ini", "ambimint.ini.unreadable", "ambimint.ini.unreadable.2"}));
    }

    // What the store can read it changes line by line: comments, a
    // byte-order mark, spacing, other sections and line ends stay.
    void keepsEverythingItCanRead_data()
    {
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<QByteArray>("after");
        QTest::newRow("a # comment") << QByteArray("# mine\n[Ambimint%20v1.0]\nLanguage=1\n")
                                     << QByteArray("# mine\n[Ambimint%20v1.0]\nLanguage=2\n");
        QTest::newRow("a ; comment") << QByteArray("[Ambimint%20v1.0]\n; German is 2\nLanguage=1\n")
                                     << QByteArray("[Ambimint%20v1.0]\n; German is 2\nLanguage=2\n");
        QTest::newRow("a byte-order mark")
            << QByteArray("\xef\xbb\xbf[Ambimint%20v1.0]\nCopy%20rounded=1\n")
            << QByteArray("\xef\xbb\xbf[Ambimint%20v1.0]\nCopy%20rounded=1\nLanguage=2\n");
        QTest::newRow("spaces and a trailing comment") << QByteArray("[Ambimint%20v1.0]\n  Language = \" 1\" ; Dutch\n")
                                                       << QByteArray("[Ambimint%20v1.0]\n  Language = 2 ; Dutch\n");
        QTest::newRow("CRLF, no last line end") << QByteArray("[Other]\r\nx=1\r\n\r\n[Ambimint%20v1.0]\r\nLanguage=0")
                                                << QByteArray("[Other]\r\nx=1\r\n\r\n[Ambimint%20v1.0]\r\nLanguage=2");
        QTest::newRow("the section after another")
            << QByteArray("[Ambimint%20v1.0]\nCopy%20rounded=1\n\n[Other]\nLanguage=9\n")
            << QByteArray("[Ambimint%20v1.0]\nCopy%20rounded=1\nLanguage=2\n\n[Other]\nLanguage=9\n");
        QTest::newRow("no section yet") << QByteArray("# only a comment")
                                        << QByteArray("# only a comment\n\n[Ambimint%20v1.0]\nLanguage=2\n");
        QTest::newRow("a repeated value, the last one wins")
            << QByteArray("[Ambimint%20v1.0]\nLanguage=1\nLanguage=3\n")
            << QByteArray("[Ambimint%20v1.0]\nLanguage=1\nLanguage=2\n");
        QTest::newRow("a \";\" inside quotes") << QByteArray("[Ambimint%20v1.0]\nLanguage = \"1;3\" ; mine\n")
                                               << QByteArray("[Ambimint%20v1.0]\nLanguage = 2 ; mine\n");
        QTest::newRow("a value of another type")
            << QByteArray("[Ambimint%20v1.0]\nLanguage=1, 2\n") << QByteArray("[Ambimint%20v1.0]\nLanguage=2\n");
    }
    void keepsEverythingItCanRead()
    {
        QFETCH(QByteArray, before);
        QFETCH(QByteArray, after);
        config_->write(before);
        auto store = OpenSettings(QStringLiteral("Software"));
        store->WriteIntegerSetting(kSection, "Language", 2);
        QCOMPARE(config_->read(), after);
        QVERIFY(!store->TakeRepair());
        QCOMPARE(store->ReadIntegerSetting(kSection, "Language", 0), 2);
        QCOMPARE(Entries(), QStringList({"ambimint.ini"}));
    }

    // The file's own line ends, LF or CRLF, with or without one after the
    // last line, come back byte for byte through a run of changes: a new
    // entry gets the file's line end and never joins the line before it.
    void keepsTheLineEnds_data()
    {
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<QByteArray>("language");       // after Language=2
        QTest::addColumn<QByteArray>("rounded");        // then Copy rounded=1
        QTest::addColumn<QByteArray>("languageAgain");  // then Language=3
        const struct {
            const char* probe;
            const char *before, *language, *rounded, *again;
        } rows[] = {
            {"LF", "[Ambimint%20v1.0]\nLanguage=1\n", "[Ambimint%20v1.0]\nLanguage=2\n",
             "[Ambimint%20v1.0]\nLanguage=2\nCopy%20rounded=1\n", "[Ambimint%20v1.0]\nLanguage=3\nCopy%20rounded=1\n"},
            {"CRLF", "[Ambimint%20v1.0]\r\nLanguage=1\r\n", "[Ambimint%20v1.0]\r\nLanguage=2\r\n",
             "[Ambimint%20v1.0]\r\nLanguage=2\r\nCopy%20rounded=1\r\n",
             "[Ambimint%20v1.0]\r\nLanguage=3\r\nCopy%20rounded=1\r\n"},
            {"LF, no last line end", "[Ambimint%20v1.0]\nLanguage=1", "[Ambimint%20v1.0]\nLanguage=2",
             "[Ambimint%20v1.0]\nLanguage=2\nCopy%20rounded=1\n", "[Ambimint%20v1.0]\nLanguage=3\nCopy%20rounded=1\n"},
            {"CRLF, no last line end", "[Ambimint%20v1.0]\r\nLanguage=1", "[Ambimint%20v1.0]\r\nLanguage=2",
             "[Ambimint%20v1.0]\r\nLanguage=2\r\nCopy%20rounded=1\r\n",
             "[Ambimint%20v1.0]\r\nLanguage=3\r\nCopy%20rounded=1\r\n"},
            {"CRLF, a comment after the value", "[Ambimint%20v1.0]\r\nLanguage = 1 ; nl\r\n",
             "[Ambimint%20v1.0]\r\nLanguage = 2 ; nl\r\n",
             "[Ambimint%20v1.0]\r\nLanguage = 2 ; nl\r\nCopy%20rounded=1\r\n",
             "[Ambimint%20v1.0]\r\nLanguage = 3 ; nl\r\nCopy%20rounded=1\r\n"},
            {"CRLF, another section after", "[Ambimint%20v1.0]\r\nLanguage=1\r\n\r\n[Other]\r\nx=1",
             "[Ambimint%20v1.0]\r\nLanguage=2\r\n\r\n[Other]\r\nx=1",
             "[Ambimint%20v1.0]\r\nLanguage=2\r\nCopy%20rounded=1\r\n\r\n[Other]\r\nx=1",
             "[Ambimint%20v1.0]\r\nLanguage=3\r\nCopy%20rounded=1\r\n\r\n[Other]\r\nx=1"},
            {"CRLF, only another section, no last line end", "[Other]\r\nx=1",
             "[Other]\r\nx=1\r\n\r\n[Ambimint%20v1.0]\r\nLanguage=2\r\n",
             "[Other]\r\nx=1\r\n\r\n[Ambimint%20v1.0]\r\nLanguage=2\r\nCopy%20rounded=1\r\n",
             "[Other]\r\nx=1\r\n\r\n[Ambimint%20v1.0]\r\nLanguage=3\r\nCopy%20rounded=1\r\n"},
            {"LF, only a comment, no last line end", "; mine", "; mine\n\n[Ambimint%20v1.0]\nLanguage=2\n",
             "; mine\n\n[Ambimint%20v1.0]\nLanguage=2\nCopy%20rounded=1\n",
             "; mine\n\n[Ambimint%20v1.0]\nLanguage=3\nCopy%20rounded=1\n"},
            {"CR alone", "[Ambimint%20v1.0]\rCopy%20rounded=0\r", "[Ambimint%20v1.0]\rCopy%20rounded=0\rLanguage=2\r",
             "[Ambimint%20v1.0]\rCopy%20rounded=1\rLanguage=2\r", "[Ambimint%20v1.0]\rCopy%20rounded=1\rLanguage=3\r"},
            {"empty", "", "[Ambimint%20v1.0]\nLanguage=2\n", "[Ambimint%20v1.0]\nLanguage=2\nCopy%20rounded=1\n",
             "[Ambimint%20v1.0]\nLanguage=3\nCopy%20rounded=1\n"},
        };
        for (const auto& r : rows)
            QTest::newRow(r.probe) << QByteArray(r.before) << QByteArray(r.language) << QByteArray(r.rounded)
                                   << QByteArray(r.again);
    }
    void keepsTheLineEnds()
    {
        QFETCH(QByteArray, before);
        QFETCH(QByteArray, language);
        QFETCH(QByteArray, rounded);
        QFETCH(QByteArray, languageAgain);
        config_->write(before);
        auto store = OpenSettings(QStringLiteral("Software"));
        store->WriteIntegerSetting(kSection, "Language", 2);
        QCOMPARE(config_->read(), language);
        store->WriteBoolSetting(kSection, "Copy rounded", true);
        QCOMPARE(config_->read(), rounded);
        store->WriteIntegerSetting(kSection, "Language", 3);
        QCOMPARE(config_->read(), languageAgain);
        QVERIFY(!store->TakeRepair());
        QCOMPARE(store->ReadIntegerSetting(kSection, "Language", 0), 3);
        QVERIFY(store->ReadBoolSetting(kSection, "Copy rounded", false));
    }

    // The window: a change of language heals the file and says so once,
    // naming both files, in the language just chosen.
    void theWindowTellsOfARepair()
    {
        auto w = test::StartWindow();
        config_->write("# Einstellungen\n\xef\xbb\xbf\x01garbage\n");
        const test::Modal report = test::AnswerModal([&] { Find<QAction>(w.get(), "Deutsch1")->trigger(); });
        QVERIFY(report.shown);
        QCOMPARE(report.title, QStringLiteral("Ambimint"));
        QVERIFY2(report.text.contains(config_->file() + ".unreadable"), qPrintable(report.text));
        QVERIFY2(report.text.contains(config_->file() + " "), qPrintable(report.text));
        QVERIFY2(report.text.startsWith(QStringLiteral("Die Einstellungsdatei")), qPrintable(report.text));
        QVERIFY(Find<QAction>(w.get(), "Deutsch1")->isChecked());
        QCOMPARE(config_->read(), QByteArray("[Ambimint%20v1.0]\nLanguage=2\n"));
        const test::Modal next = test::AnswerModal([&] { Find<QAction>(w.get(), "Copyroundedvalue1")->trigger(); });
        QVERIFY(!next.shown);
    }

    // A symbolic link, as dotfile managers make them: the target is written
    // in its own folder and the link stays a link.
    void writesThroughALink_data()
    {
        QTest::addColumn<bool>("relative");
        QTest::addColumn<bool>("targetExists");
        QTest::newRow("absolute link") << false << true;
        QTest::newRow("relative link") << true << true;
        QTest::newRow("dangling link") << false << false;
    }
    void writesThroughALink()
    {
        QFETCH(bool, relative);
        QFETCH(bool, targetExists);
        QTemporaryDir dotfiles;
        const QString target = dotfiles.path() + "/ambimint.ini";
        if (targetExists) {
            QFile file(target);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("; kept in git\n[Ambimint%20v1.0]\nLanguage=1\n");
        }
        const QString link = relative ? QDir(config_->path()).relativeFilePath(target) : target;
        QVERIFY(QFile::link(link, config_->file()));
        auto store = OpenSettings(QStringLiteral("Software"));
        store->WriteIntegerSetting(kSection, "Language", 3);
        QVERIFY(QFileInfo(config_->file()).isSymLink());
        QCOMPARE(ReadFile(target), targetExists ? QByteArray("; kept in git\n[Ambimint%20v1.0]\nLanguage=3\n")
                                                : QByteArray("[Ambimint%20v1.0]\nLanguage=3\n"));
        QCOMPARE(store->ReadIntegerSetting(kSection, "Language", 0), 3);
        QCOMPARE(Entries(), QStringList({"ambimint.ini"}));
        QCOMPARE(QDir(dotfiles.path()).entryList(QDir::Files | QDir::Hidden), QStringList({"ambimint.ini"}));
    }

    // Another user's link in a shared folder is not followed, whatever the
    // machine's protected_symlinks: the kernel's rule, decided by the
    // folder's mode and the owners of folder and link. Planted by nobody.
    void linksInSharedFolders_data()
    {
        QTest::addColumn<int>("folderMode");
        QTest::addColumn<bool>("nobodysFolder");
        QTest::addColumn<bool>("nobodysLink");
        QTest::addColumn<bool>("followed");
        QTest::newRow("sticky, world-writable: nobody's link") << 01777 << false << true << false;
        QTest::newRow("sticky, world-writable: root's own link") << 01777 << false << false << true;
        QTest::newRow("sticky, world-writable, nobody's folder: nobody's link") << 01777 << true << true << true;
        QTest::newRow("world-writable alone: nobody's link") << 0777 << false << true << true;
        QTest::newRow("sticky, group-writable: nobody's link") << 01770 << false << true << true;
    }
    void linksInSharedFolders()
    {
        QFETCH(int, folderMode);
        QFETCH(bool, nobodysFolder);
        QFETCH(bool, nobodysLink);
        QFETCH(bool, followed);
        if (geteuid() != 0) QSKIP("planting as nobody needs root");
        const Shared shared(folderMode, nobodysFolder);
        const QByteArray precious = "[Ambimint%20v1.0]\nLanguage=1\n";
        QVERIFY(WriteFile(shared.base() + "/precious.ini", precious));
        if (nobodysLink)
            QVERIFY(AsNobody({"ln", "-s", shared.base() + "/precious.ini", shared.file()}));
        else
            QVERIFY(QFile::link(shared.base() + "/precious.ini", shared.file()));

        auto store = OpenSettings(QStringLiteral("Software"));
        QCOMPARE(store->ReadIntegerSetting(kSection, "Language", 0), followed ? 1 : 0);
        if (followed) {
            store->WriteIntegerSetting(kSection, "Language", 3);
            QCOMPARE(ReadFile(shared.base() + "/precious.ini"), QByteArray("[Ambimint%20v1.0]\nLanguage=3\n"));
        } else {
            ExpectDeclined([&] { store->WriteIntegerSetting(kSection, "Language", 3); },
                           ESettingsNotSaved::Reason::NotOwnFile);
            QCOMPARE(ReadFile(shared.base() + "/precious.ini"), precious);
        }
        QCOMPARE(QFileInfo(shared.file()).symLinkTarget(), shared.base() + "/precious.ini");
        QCOMPARE(QDir(shared.config()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
                 QStringList({"ambimint.ini"}));
        QCOMPARE(QDir(shared.base()).entryList(QDir::Files | QDir::Hidden), QStringList({"precious.ini"}));
    }

    // The same rule for a folder of the path: nobody's link in a shared
    // folder does not lead the store into root's folder.
    void folderLinksInASharedFolder_data()
    {
        QTest::addColumn<bool>("nobodysLink");
        QTest::newRow("nobody's link") << true;
        QTest::newRow("root's own link") << false;
    }
    void folderLinksInASharedFolder()
    {
        QFETCH(bool, nobodysLink);
        if (geteuid() != 0) QSKIP("planting as nobody needs root");
        const Shared shared(01777, false);
        const QString privateFolder = shared.base() + "/private";
        QVERIFY(QDir().mkdir(privateFolder));
        const QByteArray precious = "[Ambimint%20v1.0]\nLanguage=1\n";
        QVERIFY(WriteFile(privateFolder + "/ambimint.ini", precious));
        const QString link = shared.config() + "/sub";
        if (nobodysLink)
            QVERIFY(AsNobody({"ln", "-s", privateFolder, link}));
        else
            QVERIFY(QFile::link(privateFolder, link));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(link));
        auto store = OpenSettings(QStringLiteral("Software"));
        QCOMPARE(store->ReadIntegerSetting(kSection, "Language", 0), nobodysLink ? 0 : 1);
        if (nobodysLink) {
            ExpectDeclined([&] { store->WriteIntegerSetting(kSection, "Language", 3); },
                           ESettingsNotSaved::Reason::NotOwnFile);
            QCOMPARE(ReadFile(privateFolder + "/ambimint.ini"), precious);
        } else {
            store->WriteIntegerSetting(kSection, "Language", 3);
            QCOMPARE(ReadFile(privateFolder + "/ambimint.ini"), QByteArray("[Ambimint%20v1.0]\nLanguage=3\n"));
        }
        QCOMPARE(QDir(privateFolder).entryList(QDir::Files | QDir::Hidden), QStringList({"ambimint.ini"}));
    }

    // A real attacker: nobody swaps its folder on the path with its link to
    // root's folder (RENAME_EXCHANGE, in a loop) while root writes. No write
    // lands in root's folder; each one lands in nobody's folder or fails.
    void aSwappingAttackerRedirectsNoWrite()
    {
        if (geteuid() != 0) QSKIP("planting as nobody needs root");
        const Shared shared(01777, false);
        const QString privateFolder = shared.base() + "/private";
        QVERIFY(QDir().mkdir(privateFolder));
        const QByteArray precious = "[Ambimint%20v1.0]\nLanguage=1\n";
        QVERIFY(WriteFile(privateFolder + "/ambimint.ini", precious));
        const QString folder = shared.config() + "/d";
        const QString link = shared.config() + "/l";
        QVERIFY(AsNobody({"mkdir", folder}));
        QVERIFY(AsNobody({"ln", "-s", privateFolder, link}));
        QProcess attacker;
        attacker.start("setpriv", {"--reuid=nobody", "--regid=nogroup", "--clear-groups", "/usr/bin/python3", "-c",
                                   "import ctypes, sys\n"
                                   "libc = ctypes.CDLL(None, use_errno=True)\n"
                                   "a, b = (p.encode() for p in sys.argv[1:])\n"
                                   "print('swapping', flush=True)\n"
                                   "while True: libc.renameat2(-100, a, -100, b, 2)\n",
                                   folder, link});
        QVERIFY(attacker.waitForReadyRead(60000));
        const auto stop = qScopeGuard([&] {
            attacker.kill();
            attacker.waitForFinished();
        });
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(folder));
        auto store = OpenSettings(QStringLiteral("Software"));
        int written = 0;
        for (int i = 0; i < 2000; ++i) {
            try {
                store->WriteIntegerSetting(kSection, "Language", i % 4);
                ++written;
            } catch (const ERegistryException&) {}
        }
        QVERIFY(attacker.state() == QProcess::Running);
        QCOMPARE(ReadFile(privateFolder + "/ambimint.ini"), precious);
        QCOMPARE(QDir(privateFolder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
                 QStringList({"ambimint.ini"}));
        QVERIFY(written > 0);
        qInfo("%d of 2000 writes went through, into nobody's folder", written);
    }

    // A chain of the user's own links is followed as far as the kernel
    // follows one.
    void chainsOfLinks_data()
    {
        QTest::addColumn<int>("links");
        QTest::addColumn<bool>("followed");
        QTest::newRow("one") << 1 << true;
        QTest::newRow("40, the kernel's limit") << 40 << true;
        QTest::newRow("41") << 41 << false;
    }
    void chainsOfLinks()
    {
        QFETCH(int, links);
        QFETCH(bool, followed);
        QTemporaryDir chain;
        QVERIFY(WriteFile(chain.path() + "/target.ini", "[Ambimint%20v1.0]\nLanguage=1\n"));
        QString next = chain.path() + "/target.ini";
        for (int i = 1; i < links; ++i) {
            const QString link = chain.path() + QStringLiteral("/link%1").arg(i);
            QVERIFY(QFile::link(next, link));
            next = link;
        }
        QVERIFY(QFile::link(next, config_->file()));
        auto store = OpenSettings(QStringLiteral("Software"));
        QCOMPARE(store->ReadIntegerSetting(kSection, "Language", 0), followed ? 1 : 0);
        if (followed) {
            store->WriteIntegerSetting(kSection, "Language", 2);
        } else {
            ExpectMessage([&] { store->WriteIntegerSetting(kSection, "Language", 2); },
                          "Failed to set data for 'Language'");
        }
        QCOMPARE(ReadFile(chain.path() + "/target.ini"),
                 QByteArray(followed ? "[Ambimint%20v1.0]\nLanguage=2\n" : "[Ambimint%20v1.0]\nLanguage=1\n"));
        QVERIFY(QFileInfo(config_->file()).isSymLink());
    }

    // A file the store cannot read as settings is set aside and replaced
    // only when it is the user's own and reached by its own name.
    void notSettingsAndNotOwnIsLeftAlone_data()
    {
        QTest::addColumn<bool>("throughLink");
        QTest::newRow("the user's own link to it") << true;
        QTest::newRow("another user's file") << false;
    }
    void notSettingsAndNotOwnIsLeftAlone()
    {
        QFETCH(bool, throughLink);
        if (!throughLink && geteuid() != 0) QSKIP("a file of another user's needs root to make");
        const QByteArray passwd = "root:x:0:0:root:/root:/bin/bash\nnobody:x:65534:65534::/:/usr/sbin/nologin\n";
        QTemporaryDir elsewhere;
        const QString file = throughLink ? elsewhere.path() + "/passwd" : config_->file();
        QVERIFY(WriteFile(file, passwd));
        if (throughLink)
            QVERIFY(QFile::link(file, config_->file()));
        else
            QVERIFY(::chown(QFile::encodeName(file).constData(), Nobody(), NoGroup()) == 0);
        auto store = OpenSettings(QStringLiteral("Software"));
        ExpectDeclined([&] { store->WriteIntegerSetting(kSection, "Language", 2); },
                       ESettingsNotSaved::Reason::NotOwnFile);
        QCOMPARE(ReadFile(file), passwd);
        QCOMPARE(Entries(), QStringList({"ambimint.ini"}));
        QCOMPARE(QDir(elsewhere.path()).entryList(QDir::Files | QDir::Hidden),
                 throughLink ? QStringList({"passwd"}) : QStringList());
        QVERIFY(!store->TakeRepair());
    }

    // A replaced file keeps its owner, group and mode where the writer may
    // give them back; a writer that may not drops the set-id bits.
    void keepsOwnerGroupAndMode_data()
    {
        QTest::addColumn<bool>("fileOfNobody");
        QTest::addColumn<bool>("writtenByNobody");
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("ownedByNobodyAfter");
        QTest::addColumn<int>("modeAfter");
        QTest::newRow("root writes nobody's 0600 file") << true << false << 0600 << true << 0600;
        QTest::newRow("root writes nobody's 0640 file") << true << false << 0640 << true << 0640;
        QTest::newRow("root writes nobody's set-id file") << true << false << 06660 << true << 06660;
        QTest::newRow("nobody writes root's set-id file") << false << true << 06666 << true << 0666;
    }
    void keepsOwnerGroupAndMode()
    {
        QFETCH(bool, fileOfNobody);
        QFETCH(bool, writtenByNobody);
        QFETCH(int, mode);
        QFETCH(bool, ownedByNobodyAfter);
        QFETCH(int, modeAfter);
        if (geteuid() != 0) QSKIP("files of two users need root to make");
        const Shared shared(0755, true);
        const QByteArray file = QFile::encodeName(shared.file());
        QVERIFY(WriteFile(shared.file(), "[Ambimint%20v1.0]\nLanguage=1\n"));
        if (fileOfNobody) QVERIFY(::chown(file.constData(), Nobody(), NoGroup()) == 0);
        QVERIFY(::chmod(file.constData(), static_cast<mode_t>(mode)) == 0);
        if (writtenByNobody) {
            const QString writer = shared.base() + "/settings_writer";
            QVERIFY(QFile::copy(QFINDTESTDATA("settings_writer"), writer));
            QVERIFY(AsNobody({"env", "XDG_CONFIG_HOME=" + shared.config(), writer, "Third", "1"}));
        } else {
            auto store = OpenSettings(QStringLiteral("Software"));
            store->WriteIntegerSetting(kSection, "Third", 0);
        }
        QVERIFY2(ReadFile(shared.file()).contains("Third=0"), ReadFile(shared.file()).constData());
        struct stat after;
        QVERIFY(::stat(file.constData(), &after) == 0);
        QCOMPARE(after.st_uid, ownedByNobodyAfter ? Nobody() : 0u);
        QCOMPARE(after.st_gid, ownedByNobodyAfter ? NoGroup() : 0u);
        QCOMPARE(static_cast<int>(after.st_mode & 07777), modeAfter);
    }

    // A file without write permission is never written, not even by root.
    void aReadOnlyFileIsNotWritten_data()
    {
        QTest::addColumn<int>("mode");
        QTest::newRow("0444") << 0444;
        QTest::newRow("0400") << 0400;
    }
    void aReadOnlyFileIsNotWritten()
    {
        QFETCH(int, mode);
        const QByteArray before = "[Ambimint%20v1.0]\nLanguage=1\n";
        config_->write(before);
        QVERIFY(::chmod(QFile::encodeName(config_->file()).constData(), static_cast<mode_t>(mode)) == 0);
        auto store = OpenSettings(QStringLiteral("Software"));
        QCOMPARE(store->ReadIntegerSetting(kSection, "Language", 0), 1);
        ExpectDeclined([&] { store->WriteIntegerSetting(kSection, "Language", 2); },
                       ESettingsNotSaved::Reason::ReadOnly);
        QCOMPARE(config_->read(), before);
        struct stat after;
        QVERIFY(::stat(QFile::encodeName(config_->file()).constData(), &after) == 0);
        QCOMPARE(static_cast<int>(after.st_mode & 07777), mode);
        QCOMPARE(Entries(), QStringList({"ambimint.ini"}));
    }

    // The window: a write the store declines keeps the choice for this run
    // and says once, in the language just chosen, why it is not saved.
    void theWindowSaysTheSettingsCannotBeSaved_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("note");  // %1 the settings file
        const QString refused = QStringLiteral(
            "Die Einstellungen können nicht gespeichert werden: %1 wird über eine Verknüpfung eines anderen Benutzers "
            "erreicht oder kann nicht als Einstellungen gelesen werden und ist keine Datei, die das Programm ersetzen "
            "darf. Sie bleibt unverändert; die jetzt gewählten Einstellungen gelten, bis das Programm beendet wird.");
        QTest::newRow("a read-only file")
            << "read-only"
            << QStringLiteral(
                   "Die Einstellungen können nicht gespeichert werden: Die Einstellungsdatei %1 ist "
                   "schreibgeschützt. Die jetzt gewählten Einstellungen gelten, bis das Programm beendet "
                   "wird.");
        QTest::newRow("another user's link") << "planted" << refused;
        QTest::newRow("the user's own link to a file that is not settings") << "own link" << refused;
    }
    void theWindowSaysTheSettingsCannotBeSaved()
    {
        QFETCH(QString, kind);
        QFETCH(QString, note);
        if (kind == "planted" && geteuid() != 0) QSKIP("planting as nobody needs root");
        std::optional<Shared> shared;
        QTemporaryDir dotfiles;
        QString file = config_->file();
        QString kept = file;  // what must stay as it was
        QByteArray content = "[Ambimint%20v1.0]\nLanguage=1\n";
        if (kind == "read-only") {
            config_->write(content);
            QVERIFY(QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::ReadGroup));
        } else if (kind == "planted") {
            shared.emplace(01777, false);
            file = shared->file();
            kept = shared->base() + "/precious.ini";
            QVERIFY(WriteFile(kept, content));
            QVERIFY(AsNobody({"ln", "-s", kept, file}));
        } else {
            content = "Language=1\nnot a setting\n";
            kept = dotfiles.path() + "/ambimint.ini";
            QVERIFY(WriteFile(kept, content));
            QVERIFY(QFile::link(kept, file));
        }
        auto w = test::StartWindow();
        QCOMPARE(Main::CurrentLanguage, kind == "read-only" ? 1 : 0);  // the others: the defaults
        const test::Modal report = test::AnswerModal([&] { Find<QAction>(w.get(), "Deutsch1")->trigger(); });
        QVERIFY(report.shown);
        QCOMPARE(report.objectName, QStringLiteral("SettingsNote"));
        QCOMPARE(report.text, note.arg(file));
        QCOMPARE(Main::CurrentLanguage, 2);
        QVERIFY(Find<QAction>(w.get(), "Deutsch1")->isChecked());
        QCOMPARE(Find<QLabel>(w.get(), "lblAmount")->text(), QStringLiteral("Be&trag"));
        const test::Modal next = test::AnswerModal([&] { Find<QAction>(w.get(), "Copyroundedvalue1")->trigger(); });
        QVERIFY(!next.shown);
        QVERIFY(Find<QAction>(w.get(), "Copyroundedvalue1")->isChecked());
        QVERIFY(Find<QLabel>(w.get(), "rndEuro")->font().bold());
        QCOMPARE(ReadFile(kept), content);
        QVERIFY(QFileInfo(file).isSymLink() == (kind != "read-only"));
    }

    // Past kMaxSettingsBytes a file is not settings: read as the defaults,
    // set aside whole by a write.
    void aFileBeyondTheBoundIsNotSettings_data()
    {
        QTest::addColumn<qint64>("size");
        QTest::newRow("at the bound") << qint64(kMaxSettingsBytes);
        QTest::newRow("one byte past") << qint64(kMaxSettingsBytes + 1);
    }
    void aFileBeyondTheBoundIsNotSettings()
    {
        QFETCH(qint64, size);
        QByteArray content = "[Ambimint%20v1.0]\nLanguage=1\n; ";
        content += QByteArray(size - content.size() - 1, 'x') + '\n';
        QCOMPARE(content.size(), size);
        config_->write(content);
        const bool settings = size <= kMaxSettingsBytes;
        auto store = OpenSettings(QStringLiteral("Software"));
        QCOMPARE(store->ReadIntegerSetting(kSection, "Language", 0), settings ? 1 : 0);
        store->WriteBoolSetting(kSection, "Copy rounded", true);
        if (settings) {
            QCOMPARE(config_->read().size(), size + qsizetype(sizeof "Copy%20rounded=1") - 1 + 1);
            QVERIFY(!store->TakeRepair());
        } else {
            QCOMPARE(config_->read(), QByteArray("[Ambimint%20v1.0]\nCopy%20rounded=1\n"));
            QVERIFY(store->TakeRepair().has_value());
            QCOMPARE(ReadFile(config_->file() + ".unreadable"), content);
        }
    }

    // What a writer killed before its rename left beside the settings goes
    // at the next start, before any write: only this user's.
    void theNextStartClearsLeftovers()
    {
        config_->writeSection("Language=1");
        const QString mine = config_->file() + ".new-Ab3xYz";
        const QString others = config_->file() + ".new-Cd4wVu";
        QVERIFY(WriteFile(mine, "[Ambimint%20v1.0]\nLanguage=2\n"));
        const bool root = geteuid() == 0;
        if (root) {
            QVERIFY(WriteFile(others, "[Ambimint%20v1.0]\nLanguage=3\n"));
            QVERIFY(::chown(QFile::encodeName(others).constData(), Nobody(), NoGroup()) == 0);
        }
        auto store = OpenSettings(QStringLiteral("Software"));
        QCOMPARE(Entries(),
                 root ? QStringList({"ambimint.ini", "ambimint.ini.new-Cd4wVu"}) : QStringList({"ambimint.ini"}));
        QCOMPARE(config_->read(), QByteArray("[Ambimint%20v1.0]\nLanguage=1\n"));
    }

    // What a writer killed in mid-write leaves is gone after the next write:
    // its new file, and a lock file of an earlier version whose owner died.
    void leftoversOfAKilledWriterGo()
    {
        config_->writeSection("Language=1");
        QFile(config_->file() + ".new-Ab3xYz").open(QIODevice::WriteOnly);
        QProcess dead;
        dead.start("true");
        QVERIFY(dead.waitForStarted());
        const qint64 pid = dead.processId();
        QVERIFY(dead.waitForFinished());
        QFile lock(config_->file() + ".lock");
        QVERIFY(lock.open(QIODevice::WriteOnly));
        lock.write(QByteArray::number(pid) + "\nambimint\n" + QSysInfo::machineHostName().toUtf8() + "\n");
        lock.close();
        auto store = OpenSettings(QStringLiteral("Software"));
        store->WriteIntegerSetting(kSection, "Language", 2);
        QCOMPARE(Entries().join(' '), QStringLiteral("ambimint.ini"));
        QCOMPARE(store->ReadIntegerSetting(kSection, "Language", 0), 2);
    }

    // Killed at whatever moment: at most its one new file is left beside
    // the settings, none in the temporary folder, and the next write clears
    // it. No wait depends on the machine's speed.
    void aWriterKilledAtAnyMoment()
    {
        const QString writer = QFINDTESTDATA("settings_writer");
        QVERIFY(!writer.isEmpty());
        QTemporaryDir temp;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("TMPDIR", temp.path());
        for (int round = 0; round < 30; ++round) {
            QProcess process;
            process.setProcessEnvironment(environment);
            process.start(writer, {"Language", "100000"});
            QVERIFY(process.waitForStarted());
            QVERIFY(QTest::qWaitFor([&] { return QFile::exists(config_->file()); }, 600000));
            QTest::qWait(round % 6 * 4);  // a different moment each round
            process.kill();
            QVERIFY(process.waitForFinished());
            const QStringList left = Entries();
            QVERIFY2(left.size() <= 2 && left.contains("ambimint.ini"), qPrintable(left.join(' ')));
            QCOMPARE(QDir(temp.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                     QStringList());
            auto store = OpenSettings(QStringLiteral("Software"));
            store->WriteBoolSetting(kSection, "Copy rounded", true);
            QCOMPARE(Entries(), QStringList({"ambimint.ini"}));
            QVERIFY(!store->TakeRepair());
        }
    }

    // Four running copies, 600 changes each: none lost, none failed. Each
    // writer checks its own value before and after every write.
    void fourProgramsWritingAtOnce()
    {
        const QString writer = QFINDTESTDATA("settings_writer");
        QVERIFY(!writer.isEmpty());
        const QStringList names{"Language", "Copy rounded", "Third", "Fourth"};
        std::vector<std::unique_ptr<QProcess>> writers;
        for (const QString& name : names) {
            writers.push_back(std::make_unique<QProcess>());
            writers.back()->setProcessChannelMode(QProcess::ForwardedErrorChannel);
            writers.back()->start(writer, {name, "600"});
        }
        for (auto& process : writers) {
            QVERIFY(process->waitForFinished(-1));
            QCOMPARE(process->exitCode(), 0);
        }
        QSettings file(config_->file(), QSettings::IniFormat);
        QCOMPARE(file.status(), QSettings::NoError);
        const auto store = OpenSettings(QStringLiteral("Software"));
        for (const QString& name : names) QCOMPARE(store->ReadIntegerSetting(kSection, name, -1), 599);
        QCOMPARE(Entries(), QStringList({"ambimint.ini"}));
    }

    void diskFullDuringAWrite()
    {
        if (geteuid() != 0) QSKIP("mounting a small tmpfs needs root");
        const QString mount = config_->path();
        QVERIFY(QProcess::execute("mount", {"-t", "tmpfs", "-o", "size=16k", "tmpfs", mount}) == 0);
        const auto unmount = qScopeGuard([&] { QProcess::execute("umount", {mount}); });
        config_->writeSection("Language=1\nCopy%20rounded=1");
        const QByteArray before = config_->read();
        QFile filler(mount + QStringLiteral("/filler"));
        QVERIFY(filler.open(QIODevice::WriteOnly));
        const QByteArray block(512, 'x');
        while (filler.write(block) == block.size() && filler.flush()) {}
        filler.close();
        auto store = OpenSettings(QStringLiteral("Software"));
        ExpectMessage([&] { store->WriteIntegerSetting(kSection, "Language", 2); },
                      "Failed to set data for 'Language'");
        QCOMPARE(config_->read(), before);
        QCOMPARE(store->ReadIntegerSetting(kSection, "Language", 0), 1);
    }

private:
    // A folder nobody can reach, holding the configuration folder of the
    // given mode (root's or nobody's, group nogroup), set as XDG_CONFIG_HOME.
    class Shared {
    public:
        Shared(int mode, bool nobodys)
        {
            QVERIFY(::chmod(QFile::encodeName(base_.path()).constData(), 0755) == 0);
            const QByteArray config = QFile::encodeName(this->config());
            QVERIFY(::mkdir(config.constData(), 0700) == 0);
            QVERIFY(::chown(config.constData(), nobodys ? Nobody() : 0, NoGroup()) == 0);
            QVERIFY(::chmod(config.constData(), static_cast<mode_t>(mode)) == 0);
            qputenv("XDG_CONFIG_HOME", config);
        }
        QString base() const { return base_.path(); }
        QString config() const { return base_.path() + QStringLiteral("/config"); }
        QString file() const { return config() + QStringLiteral("/ambimint.ini"); }

    private:
        QTemporaryDir base_;
    };
    static uid_t Nobody() { return ::getpwnam("nobody")->pw_uid; }
    static gid_t NoGroup() { return ::getgrnam("nogroup")->gr_gid; }
    static bool AsNobody(const QStringList& command)
    {
        QProcess process;
        process.setProcessChannelMode(QProcess::ForwardedChannels);
        process.start("setpriv", QStringList{"--reuid=nobody", "--regid=nogroup", "--clear-groups"} + command);
        return process.waitForFinished(60000) && process.exitStatus() == QProcess::NormalExit &&
               process.exitCode() == 0;
    }
    static bool WriteFile(const QString& path, const QByteArray& content)
    {
        QFile file(path);
        return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(content) == content.size();
    }
    template <typename F>
    void ExpectDeclined(F operation, ESettingsNotSaved::Reason reason)
    {
        try {
            operation();
            QFAIL("not declined");
        } catch (const ESettingsNotSaved& e) {
            QCOMPARE(QString::fromStdString(e.what()), QStringLiteral("Failed to set data for 'Language'"));
            QCOMPARE(e.reason(), reason);
            QCOMPARE(e.file(), QString::fromLocal8Bit(qgetenv("XDG_CONFIG_HOME")) + "/ambimint.ini");
        } catch (const ERegistryException& e) {
            QFAIL(qPrintable(QStringLiteral("failed, not declined: ") + e.what()));
        }
    }
    static QByteArray ReadFile(const QString& path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }
    // Every name in the settings folder, hidden ones too.
    QStringList Entries() const
    {
        return QDir(config_->path())
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    }

    template <typename F>
    void ExpectMessage(F operation, const char* message)
    {
        try {
            operation();
            QFAIL("no error raised");
        } catch (const ERegistryException& e) {
            QCOMPARE(QString::fromStdString(e.what()), QString::fromLatin1(message));
        }
    }

    std::unique_ptr<test::ConfigHome> config_;
};

QTEST_MAIN(SettingsTest)
#include "tst_settings.moc"
