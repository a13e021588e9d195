/*
 * Runs the currency window: the user enters an amount, picks its currency and gets a value and a
 * rounded value for each of twelve rows. The constructor builds the controls, then the menu, then
 * opens the settings store; the first activation of the window reads the saved language and copy
 * choice, so it depends on all three. Menu commands and the Calculate button run inside
 * RunHandler, which turns an exception into the error report. Captions change through ApplyColumn,
 * which also renews sizes and screen reader texts, and setting writes go through SaveSetting,
 * which turns a declined write into a note.
 */
#include "Main.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QBoxLayout>
#include <QClipboard>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFontMetrics>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStandardPaths>
#include <QUrl>

#include <limits>

#include "core/calculate.h"
#include "core/currency.h"
#include "core/errors.h"
#include "core/format.h"
#include "core/locale.h"
#include "core/parse.h"
#include "ui/About.h"
#include "ui/Accessible.h"
#include "ui/AmountEdit.h"
#include "ui/ErrorReport.h"
#include "ui/ResultLabel.h"
#include "ui/SelectorStyle.h"
#include "ui/WindowKeys.h"
#include "ui/Widgets.h"
#ifdef _WIN32
#include "ui/WindowsDesktop.h"
#endif

namespace ambimint {

namespace Main {
TfrmMain* frmMain = nullptr;
// Opened by FormCreate and given to CloseSettings by FormDestroy. FormActivate and the setting
// writes dereference it, so they belong between those two calls.
std::unique_ptr<SettingsStore> RegSettings;
int32_t CurrentLanguage = English;
QString InvalidValueText;
}  // namespace Main

namespace {

constexpr const char* kLanguageValue = "Language";
constexpr const char* kCopyRoundedValue = "Copy rounded";
constexpr int kDesignDpi = 106;
constexpr int kDesignTextHeight = 13;

// The Language menu's items' object names by LanguageIndex, which tests
// and scripts find them by.
constexpr std::array<const char*, kLanguageCount> kLanguageActions = {"English1", "Dutch1", "Deutsch1", "Franais1"};
// An initialiser list shorter than kLanguageCount leaves null pointers at the end of the array, so
// a language added without a name here stops the build.
static_assert(kLanguageActions.back() != nullptr, "a language without its menu item");

// The currency rows close the main table, in the currency list's order.
static_assert(capEuro + kCurrencyCount == kMainCaptionCount);

QString Text(const char* utf8) { return QString::fromUtf8(utf8); }

}  // namespace

TfrmMain::TfrmMain(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("frmMain"));
    Main::frmMain = this;
    Main::CurrentLanguage = English;
    Main::InvalidValueText.clear();

    setWindowTitle(QString::fromLatin1(kApplicationTitle));
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
#ifdef Q_OS_WIN
    FixFrame(this);
#endif

    // The design font, scaled by the screen's resolution; positions follow
    // the text height it then has.
    const QScreen* screen = QGuiApplication::primaryScreen();
    const double dpi = screen ? screen->logicalDotsPerInchY() : 96.0;
#ifdef _WIN32
    QFont font;
    font.setFamilies(DesignFontFamilies());
#else
    QFont font(QStringLiteral("DejaVu Sans Condensed"));
#endif
    font.setStyleHint(QFont::SansSerif);
    // At 96 dpi this gives 12 * 96 / 106 = 10.87, rounded to 11 pixels; at 106 dpi the font has
    // its design size of 12.
    font.setPixelSize(qMax(1, qRound(12.0 * dpi / kDesignDpi)));
    setFont(font);
#ifdef Q_OS_WIN
    UseWindowFontInPopups(font);
#endif
    const int textHeight = QFontMetrics(font).height();
    // A text height of 16 makes the scale 16 / 13, about 1.23, so the amount field's design width
    // of 121 becomes 149. It has to be set before BuildControls, which places the controls through
    // Scaled.
    if (textHeight != kDesignTextHeight) scale_ = static_cast<double>(textHeight) / kDesignTextHeight;

    InstallAccessibleInterfaces();
    auto* frame = new QVBoxLayout(this);
    frame->setContentsMargins(0, 0, 0, 0);
    frame->setSpacing(0);
    // The controls come before the menu because BuildMenu takes the selectors' style for its
    // menus, and before setFocus, which needs edtValue.
    BuildControls();
    BuildMenu();
    layout()->setSizeConstraint(QLayout::SetFixedSize);
    edtValue->setFocus();
    FormCreate();
}

TfrmMain::~TfrmMain()
{
    FormDestroy();
    // Another window may have taken the pointer over since; then it stays as it is.
    if (Main::frmMain == this) Main::frmMain = nullptr;
}

QRect TfrmMain::Scaled(int left, int top, int width, int height) const
{
    return QRect(qRound(left * scale_), qRound(top * scale_), qRound(width * scale_), qRound(height * scale_));
}

void TfrmMain::BuildControls()
{
    client_ = new QWidget(this);
    client_->setObjectName(QStringLiteral("clientArea"));
    client_->setFixedSize(Scaled(0, 0, 453, 274).size());
    layout()->addWidget(client_);

    lblAmount = MakeLabel(client_, "lblAmount", Text(DesignCaption(capAmount)));
    edtValue = new AmountEdit(QStringLiteral("0"), client_);
    edtValue->setObjectName(QStringLiteral("edtValue"));
    edtValue->setGeometry(Scaled(72, 8, 121, 21));
    edtValue->setMaxLength(std::numeric_limits<int>::max());  // no length limit
    edtValue->selectAll();
    lblAmount->setBuddy(edtValue);

    selCurrency = new QComboBox(client_);
    selCurrency->setObjectName(QStringLiteral("selCurrency"));
    selCurrency->setGeometry(Scaled(200, 8, 97, 21));
    for (const Currency& currency : Currencies())
        selCurrency->addItem(QString::fromLatin1(currency.code.data(), static_cast<qsizetype>(currency.code.size())));
    selCurrency->setMaxVisibleItems(kCurrencyCount);
    // Adding items to an empty list selects the first one; this leaves the field blank until the
    // first activation chooses the Euro.
    selCurrency->setCurrentIndex(-1);
    // On Linux Qt names a list by its current item and leaves its purpose to
    // a label related to it; the window shows none, so this one stays hidden.
    lblCurrencyList = MakeLabel(client_, "lblCurrencyList", QString());
    lblCurrencyList->setBuddy(selCurrency);
    lblCurrencyList->hide();

    btnCalculate = new QPushButton(Text(DesignCaption(capCalculate)), client_);
    btnCalculate->setObjectName(QStringLiteral("btnCalculate"));
    btnCalculate->setGeometry(Scaled(304, 8, 75, 25));
    btnCalculate->setAutoDefault(false);
    connect(btnCalculate, &QPushButton::clicked, this, [this] { RunHandler([this] { btnCalculateClick(); }); });

    lblCopy = MakeLabel(client_, "lblCopy", Text(DesignCaption(capCopyHeading)));
    lblCopy->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    lblCurrency = MakeLabel(client_, "lblCurrency", Text(DesignCaption(capCurrency)));
    lblValue = MakeLabel(client_, "lblValue", Text(DesignCaption(capValue)));
    lblRounded = MakeLabel(client_, "lblRounded", Text(DesignCaption(capRounded)));

    for (int row = 0; row < kCurrencyCount; ++row) {
        // Rows lie 16 design units apart: row 0 starts at 72 and row 11 at 72 + 16 * 11 = 248,
        // where its selector ends at 265, inside the client height of 274.
        const int top = 72 + 16 * row;
        const QString code = QString::fromLatin1(Currencies()[static_cast<size_t>(row)].code.data());
        auto* selector = new QRadioButton(Text(DesignCaption(static_cast<MainCaption>(capEuro + row))), client_);
        selector->setObjectName(QStringLiteral("lbl") + code);
        selector->setGeometry(Scaled(48, top, 177, 17));
        connect(selector, &QRadioButton::toggled, this, [this] { SelectorToggled(); });
        selectors_[static_cast<size_t>(row)] = selector;

        for (int column = 0; column < 2; ++column) {
            // Value labels have even indexes and rounded ones odd: row 3 owns labels 6 and 7.
            // Copy1Click, SetHighlight and DescribeRows compute with the same layout.
            const int index = 2 * row + column;
            auto* label = new ResultLabel(client_, std::string(LabelName(index)).c_str());
            label->setText(QStringLiteral("0"));
            label->setGeometry(column == 0 ? Scaled(232, top, 129, 13) : Scaled(368, top, 81, 13));
            label->setWordWrap(false);
            label->Relate(selector, column == 0 ? lblValue : lblRounded);
            labels_[static_cast<size_t>(index)] = label;
        }
    }
    // The design puts a selector's caption close to its circle; with the
    // style's wider gap the longest captions would lose their last letters.
    // Made after the selectors, so it is deleted after them.
    auto* selectorStyle = new SelectorStyle;
    // setStyle does not take ownership, so the window owns the one style that the selectors, and
    // later the menus, share.
    selectorStyle->setParent(this);
    for (QRadioButton* selector : selectors_) selector->setStyle(selectorStyle);
    new WindowKeys({lblAmount, edtValue, selCurrency, btnCalculate, selectors_}, this);
    // Radio buttons under one parent exclude each other, so from here on exactly one row is
    // selected, which Copy1Click relies on to find its row.
    selectors_[Euro]->setChecked(true);
    SelectorToggled();
    SizeHeadings();
    NameForScreenReaders();

    QWidget::setTabOrder(edtValue, selCurrency);
    QWidget::setTabOrder(selCurrency, btnCalculate);
    for (QRadioButton* selector : selectors_) QWidget::setTabOrder(btnCalculate, selector);
    QWidget* previous = btnCalculate;
    // Each selector is linked behind the one before it, so the order runs Calculate, row 0, row 1
    // and so on. Linking them all to Calculate alone leaves them reversed, since each insertion
    // goes straight behind it.
    for (QRadioButton* selector : selectors_) {
        QWidget::setTabOrder(previous, selector);
        previous = selector;
    }
}

void TfrmMain::BuildMenu()
{
    menuBar_ = new QMenuBar(this);
    layout()->setMenuBar(menuBar_);
    QMenuBar* bar = menuBar_;
    bar->setObjectName(QStringLiteral("mnuMain"));
    auto addMenu = [&](const char* name, MainCaption caption) {
        QMenu* menu = bar->addMenu(Text(DesignCaption(caption)));
        menu->setObjectName(QLatin1String(name));
        return menu;
    };
    auto addAction = [&](QMenu* menu, const char* name, const QString& text) {
        QAction* action = menu->addAction(text);
        action->setObjectName(QLatin1String(name));
        return action;
    };

    File1 = addMenu("File1", capFile);
    Exit1 = addAction(File1, "Exit1", Text(DesignCaption(capExit)));
    connect(Exit1, &QAction::triggered, this, [this] { RunHandler([this] { Exit1Click(); }); });

    Edit1 = addMenu("Edit1", capEdit);
    Copy1 = addAction(Edit1, "Copy1", Text(DesignCaption(capCopy)));
    Copy1->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_C));
    Copy1->setShortcutContext(Qt::WindowShortcut);
    connect(Copy1, &QAction::triggered, this, [this] { RunHandler([this] { Copy1Click(); }); });
    N1 = Edit1->addSeparator();
    N1->setObjectName(QStringLiteral("N1"));
    Copyroundedvalue1 = addAction(Edit1, "Copyroundedvalue1", Text(DesignCaption(capCopyRounded)));
    Copyroundedvalue1->setCheckable(true);
    // From unchecked, the click gives checked, the undo gives unchecked and the handler gives
    // checked again. The triggered signal answers user choices and not setChecked, so none of
    // these flips starts the slot again.
    connect(Copyroundedvalue1, &QAction::triggered, this, [this](bool checked) {
        // Qt flipped the mark already; the handler flips it itself.
        Copyroundedvalue1->setChecked(!checked);
        RunHandler([this] { Copyroundedvalue1Click(); });
    });

    Language1 = addMenu("Language1", capLanguage);
    languageGroup_ = new QActionGroup(this);
    languageGroup_->setExclusionPolicy(QActionGroup::ExclusionPolicy::Exclusive);
    for (const Language language : LanguageMenu()) {
        QAction* action = addAction(Language1, kLanguageActions[static_cast<size_t>(language)],
                                    Text(LanguageItemCaption(language)));
        action->setCheckable(true);
        languageGroup_->addAction(action);
        connect(action, &QAction::triggered, this, [this, language] {
            // Qt moved the mark already; the handler moves it itself.
            if (markedLanguage_) markedLanguage_->setChecked(true);
            RunHandler([this, language] { LanguageClick(language); });
        });
        languageActions_[static_cast<size_t>(language)] = action;
    }
    MarkLanguage(languageActions_[English]);

    Help1 = addMenu("Help1", capHelp);
    License1 = addAction(Help1, "License1", Text(DesignCaption(capLicense)));
    connect(License1, &QAction::triggered, this, [this] { RunHandler([this] { License1Click(); }); });
    About1 = addAction(Help1, "About1", Text(DesignCaption(capAbout)));
    connect(About1, &QAction::triggered, this, [this] { RunHandler([this] { About1Click(); }); });
    // The selectors' style rings the menus' check boxes too.
    for (QMenu* menu : {File1, Edit1, Language1, Help1}) menu->setStyle(selectors_[Euro]->style());
}

// Headings and the amount label size to their text; "Copy" keeps its right edge.
void TfrmMain::SizeHeadings()
{
    const auto place = [this](QLabel* label, int left, int top) {
        label->adjustSize();
        label->move(Scaled(left, top, 0, 0).topLeft());
    };
    place(lblAmount, 8, 16);
    place(lblCurrency, 64, 56);
    place(lblValue, 232, 56);
    place(lblRounded, 368, 56);
    lblCopy->adjustSize();
    // With a scale of 1 the right edge lies at 32 + 24 = 56, so a caption 40 wide starts at 16. A
    // longer translation grows to the left, away from the currency heading at 64.
    const QRect design = Scaled(32, 56, 24, 13);
    lblCopy->move(design.left() + design.width() - lblCopy->width(), design.top());
}

void TfrmMain::FormCreate() { Main::RegSettings = OpenSettings(QStringLiteral("Software")); }

void TfrmMain::FormDestroy() { CloseSettings(Main::RegSettings); }

bool TfrmMain::event(QEvent* event)
{
    // The activation steps run once, when the focus first enters the window:
    // closing a dialog or coming back from another program does not count.
    if (event->type() == QEvent::WindowActivate && !activated_) {
        // Set before the handler runs: a report opened from FormActivate takes the activation away
        // and gives it back on closing, which would otherwise start the steps again.
        activated_ = true;
        const bool handled = QWidget::event(event);
        RunHandler([this] { FormActivate(); });
        return handled;
    }
    return QWidget::event(event);
}

void TfrmMain::FormActivate()
{
    selCurrency->setCurrentIndex(Euro);
    Main::InvalidValueText = QStringLiteral("Not a valid value.");

    const QString section = QString::fromLatin1(kSettingsSection);
    // The number is kept as read, even out of range: a stored 7 leaves CurrentLanguage at 7, which
    // About1Click passes on, while the captions and captionLanguage_ stay English. The test below
    // keeps such values away from the caption and action arrays.
    Main::CurrentLanguage = Main::RegSettings->ReadIntegerSetting(section, QLatin1String(kLanguageValue), English);
    // English and unknown values keep the window's own captions.
    if (Main::CurrentLanguage > English && Main::CurrentLanguage < kLanguageCount) {
        ApplyColumn(Main::CurrentLanguage);
        MarkLanguage(languageActions_[static_cast<size_t>(Main::CurrentLanguage)]);
    }

    // setChecked does not emit triggered, so restoring the mark writes nothing back to the store.
    Copyroundedvalue1->setChecked(Main::RegSettings->ReadBoolSetting(section, QLatin1String(kCopyRoundedValue), false));
    SetHighlight(Copyroundedvalue1->isChecked());
}

void TfrmMain::btnCalculateClick()
{
    Float80 amount;
    // Only a failed conversion is answered here, and it leaves the earlier results in the labels.
    // Other exceptions go on to RunHandler.
    try {
        amount = ParseAmount(edtValue->text().toLocal8Bit().toStdString(), DecimalSymbol());
    } catch (const EConvertError&) {
        ShowInvalidAmountReport(Main::InvalidValueText, this);
        return;
    }
    LabelTexts texts;
    CalculateLabels(amount, selCurrency->currentIndex(), DecimalSymbol(), texts);
    // Only the finished texts are shown. With written at 5, labels 0 to 4 change, which covers
    // rows 0 and 1 and the value of row 2, and the rest keep their earlier text.
    for (int i = 0; i < texts.written; ++i) {
        QLabel* label = labels_[static_cast<size_t>(i)];
        label->setText(QString::fromLocal8Bit(texts.texts[static_cast<size_t>(i)]));
        TipWhenCut(label);
    }
    DescribeRows();
    // Thrown last, so that the labels and the row descriptions already agree when RunHandler opens
    // the modal report.
    if (texts.overflow) throw EOverflow();
}

QString TfrmMain::FormatRounded(Float80 value, int decimals) const
{
    // The namespace is spelled out because the member of the same name hides the free function
    // here.
    return QString::fromLocal8Bit(ambimint::FormatRounded(value, decimals, DecimalSymbol()));
}

void TfrmMain::Exit1Click() { close(); }

void TfrmMain::Copy1Click()
{
    const bool rounded = Copyroundedvalue1->isChecked();
    for (int row = 0; row < kCurrencyCount; ++row) {
        if (!selectors_[static_cast<size_t>(row)]->isChecked()) continue;
        // The label's text is copied as shown: for row 3 that is label 6, or label 7 with the
        // rounded choice on.
        const QLabel* label = labels_[2 * static_cast<size_t>(row) + (rounded ? 1 : 0)];
        if (QClipboard* clipboard = QGuiApplication::clipboard()) clipboard->setText(label->text());
    }
}

void TfrmMain::Copyroundedvalue1Click()
{
    Copyroundedvalue1->setChecked(!Copyroundedvalue1->isChecked());
    SaveSetting([this] {
        Main::RegSettings->WriteBoolSetting(QString::fromLatin1(kSettingsSection), QLatin1String(kCopyRoundedValue),
                                            Copyroundedvalue1->isChecked());
    });
    SetHighlight(Copyroundedvalue1->isChecked());
}

void TfrmMain::HighlightValues() { SetHighlight(false); }

void TfrmMain::HighlightRounded() { SetHighlight(true); }

void TfrmMain::SetHighlight(bool rounded)
{
    for (int i = 0; i < kLabelCount; ++i) {
        QLabel* label = labels_[static_cast<size_t>(i)];
        QFont font = label->font();
        // Odd labels are the rounded ones: with rounded true, label 7 turns bold and label 6
        // normal, and with false the other way round. Bold text is usually wider, so TipWhenCut is
        // called again for the label.
        font.setBold((i % 2 == 1) == rounded);
        label->setFont(font);
        TipWhenCut(label);
    }
}

void TfrmMain::LanguageClick(int language)
{
    // Captions change before the write, because a note from SaveSetting uses captionLanguage_ and
    // so appears in the language just chosen.
    ApplyColumn(language);
    Main::CurrentLanguage = language;
    SaveSetting([language] {
        Main::RegSettings->WriteIntegerSetting(QString::fromLatin1(kSettingsSection), QLatin1String(kLanguageValue),
                                               language);
    });
    // A write the store declines still gets here, because SaveSetting turns it into a note. Any
    // other exception leaves before this line, and the mark stays where it was.
    MarkLanguage(languageActions_[static_cast<size_t>(language)]);
}

void TfrmMain::MarkLanguage(QAction* item)
{
    item->setChecked(true);
    markedLanguage_ = item;
}

void TfrmMain::ApplyColumn(int language)
{
    // Set first, since NameForScreenReaders at the end reads it to choose its texts. The language
    // must be 0 to 3, as it picks a caption column.
    captionLanguage_ = language;
    const MainColumn& column = MainCaptions(language);
    const auto text = [&column](MainCaption row) { return Text(column[static_cast<size_t>(row)]); };
    Main::InvalidValueText = text(capInvalidValue);
    File1->setTitle(text(capFile));
    Exit1->setText(text(capExit));
    Edit1->setTitle(text(capEdit));
    Copy1->setText(text(capCopy));
    Copyroundedvalue1->setText(text(capCopyRounded));
    Language1->setTitle(text(capLanguage));
    Help1->setTitle(text(capHelp));
    License1->setText(text(capLicense));
    About1->setText(text(capAbout));
    lblAmount->setText(text(capAmount));
    btnCalculate->setText(text(capCalculate));
    lblCopy->setText(text(capCopyHeading));
    lblCurrency->setText(text(capCurrency));
    lblValue->setText(text(capValue));
    lblRounded->setText(text(capRounded));
    for (int row = 0; row < kCurrencyCount; ++row)
        selectors_[static_cast<size_t>(row)]->setText(text(static_cast<MainCaption>(capEuro + row)));
    // Both calls read the texts just set: the headings are sized to them and the accessible names
    // are copied from them.
    SizeHeadings();
    NameForScreenReaders();
}

// Qt's own names keep all but the first marker ("Deutsche Mar&k"); a
// screen reader should read what the user sees.
void TfrmMain::NameForScreenReaders()
{
    lblAmount->setAccessibleName(WithoutMarkers(lblAmount->text()));
    edtValue->setAccessibleName(WithoutMarkers(lblAmount->text()));
    btnCalculate->setAccessibleName(WithoutMarkers(btnCalculate->text()));
    for (QRadioButton* selector : selectors_) selector->setAccessibleName(WithoutMarkers(selector->text()));
    const QString list = Text(SupportCaptions(captionLanguage_)[capCurrencyList]);
    lblCurrencyList->setText(list);
    selCurrency->setAccessibleName(list);  // what Windows reads; Linux reads the label
    DescribeRows();
}

// A selector tells its row's two results, as they are shown: tabbing to a
// row then says "German Mark (DEM), radio button, checked, Value 51.13; ...".
void TfrmMain::DescribeRows()
{
    const QString pattern = Text(SupportCaptions(captionLanguage_)[capRowResults]);
    for (int row = 0; row < kCurrencyCount; ++row) {
        const size_t index = 2 * static_cast<size_t>(row);
        // The description is a copy of the label texts, so DescribeRows has to run after each
        // change to them or to the caption language; row 3 joins labels 6 and 7.
        selectors_[static_cast<size_t>(row)]->setAccessibleDescription(
            pattern.arg(labels_[index]->text(), labels_[index + 1]->text()));
    }
}

// A write the store declines leaves the choice in force for this run; the
// window says why it is not kept, once a run for each reason, in the
// language of the captions shown. Any other failure ends the command, for
// the application-wide report. A write that had to set the file aside says
// so afterwards.
void TfrmMain::SaveSetting(const std::function<void()>& write)
{
    try {
        write();
    } catch (const ESettingsNotSaved& declined) {
        const bool readOnly = declined.reason() == ESettingsNotSaved::Reason::ReadOnly;
        // A reference to the member, so setting it below silences this reason for later writes
        // while the other one can still be told.
        bool& told = readOnly ? toldReadOnly_ : toldRefused_;
        if (told) return;
        told = true;
        const SupportCaption row = readOnly ? capSettingsReadOnly : capSettingsRefused;
        const QString text =
            Text(SupportCaptions(captionLanguage_)[row]).arg(QDir::toNativeSeparators(declined.file()));
        ShowSettingsNote(text, this);
        return;
    }
    TellOfSettingsRepair();
}

// A write that had to set the settings file aside says so, once, in the
// language of the captions shown.
void TfrmMain::TellOfSettingsRepair()
{
    const std::optional<SettingsRepair> repair = Main::RegSettings->TakeRepair();
    if (!repair) return;
    // Both paths go in with one arg call, which fills the two places in a single pass; with
    // chained calls a %1 inside the first path would be taken for a place to fill.
    const QString text = Text(SupportCaptions(captionLanguage_)[capSettingsKept])
                             .arg(QDir::toNativeSeparators(repair->file), QDir::toNativeSeparators(repair->keptAs));
    ShowSettingsNote(text, this);
}

void TfrmMain::License1Click()
{
#ifdef _WIN32
    OpenLicenseThroughShell(this);
#else
    // The desktop's opener, started in the program's folder with the file
    // as a URL argument: no shell ever sees the path. A failure is silent.
    const QString folder = QCoreApplication::applicationDirPath();
    const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (opener.isEmpty()) return;
    // FullyEncoded escapes what a URL cannot carry as it is; a space in the folder's name becomes
    // %20.
    const QString url = QUrl::fromLocalFile(folder + QStringLiteral("/ambimint.txt")).toString(QUrl::FullyEncoded);
    QProcess::startDetached(opener, {url}, folder);
#endif
}

void TfrmMain::About1Click()
{
    // The window is the parent, yet the box is deleted on leaving this function, also by an
    // exception, and does not pile up under the window.
    auto box = std::make_unique<TAboutBox>(this);
    box->SetLanguage(Main::CurrentLanguage);
    box->exec();
}

// Only the selected row selector is a tab stop.
void TfrmMain::SelectorToggled()
{
    // Changing rows toggles two selectors, so this runs twice; it sets every policy from the
    // current state, and the last run leaves one tab stop.
    for (QRadioButton* selector : selectors_)
        selector->setFocusPolicy(selector->isChecked() ? Qt::StrongFocus : Qt::ClickFocus);
}

}  // namespace ambimint
