#include "Main.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFocusEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QProcess>
#include <QProxyStyle>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QShortcutEvent>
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
#include "ui/Widgets.h"
#ifdef _WIN32
#include "ui/WindowsDesktop.h"
#endif

namespace ambimint {

namespace Main {
TfrmMain* frmMain = nullptr;
std::unique_ptr<SettingsStore> RegSettings;
int32_t CurrentLanguage = English;
QString InvalidValueText;
} // namespace Main

namespace {

constexpr const char* kLanguageValue = "Language";
constexpr const char* kCopyRoundedValue = "Copy rounded";
constexpr int kDesignDpi = 106;
constexpr int kDesignTextHeight = 13;

QString Text(const char* utf8) { return QString::fromUtf8(utf8); }

// The character after the first single "&", or none.
QChar Mnemonic(const QString& caption)
{
    for (qsizetype i = 0; i + 1 < caption.size(); ++i) {
        if (caption[i] != QLatin1Char('&')) continue;
        if (caption[i + 1] == QLatin1Char('&')) {
            ++i;
            continue;
        }
        return caption[i + 1].toLower();
    }
    return {};
}

// The colour `share` percent of the way from `from` to `to`.
QColor Mixed(const QColor& from, const QColor& to, int share)
{
    const auto mix = [share](int a, int b) { return a + (b - a) * share / 100; };
    return QColor(mix(from.red(), to.red()), mix(from.green(), to.green()), mix(from.blue(), to.blue()));
}

class SelectorStyle : public QProxyStyle {
public:
    int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override
    {
        if (metric == PM_RadioButtonLabelSpacing) return 2;
        return QProxyStyle::pixelMetric(metric, option, widget);
    }

    // Fusion rings the circle in the window colour made darker: on a dark
    // palette that is black on near-black, and about 2:1 on the light one. This
    // ring lies 60% of the way from the window to its text colour, which
    // stands out on light and dark palettes alike, and the dot is the text
    // colour itself.
    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget) const override
    {
        const bool fusion = baseStyle()->name().compare(QLatin1String("fusion"), Qt::CaseInsensitive) == 0;
        if (element == PE_IndicatorCheckBox && fusion && qobject_cast<const QMenu*>(widget)) {
            DrawMenuBox(option, painter);
            return;
        }
        if (element != PE_IndicatorRadioButton || !fusion) {
            QProxyStyle::drawPrimitive(element, option, painter, widget);
            return;
        }
        const QPalette& palette = option->palette;
        const QColor window = palette.color(QPalette::Window);
        const QColor text = palette.color(QPalette::WindowText);
        const bool keyboardFocus = (option->state & State_HasFocus) && (option->state & State_KeyboardFocusChange);
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing, true);
        // Centred on a pixel with a whole radius, so the ring's edges are crisp.
        const QRect box = option->rect;
        const int radius = qMin(box.width(), box.height()) / 2 - 1;
        const QPointF centre(box.left() + box.width() / 2 + 0.5, box.top() + box.height() / 2 + 0.5);
        painter->setPen(QPen(keyboardFocus ? palette.color(QPalette::Highlight) : Mixed(window, text, 60), 1.0));
        painter->setBrush((option->state & State_Sunken) ? Mixed(palette.color(QPalette::Base), text, 15)
                                                         : palette.color(QPalette::Base));
        painter->drawEllipse(centre, radius, radius);
        if (option->state & State_On) {
            painter->setPen(Qt::NoPen);
            painter->setBrush(palette.color(QPalette::Text));
            painter->drawEllipse(centre, radius / 2.2, radius / 2.2);
        }
        painter->restore();
    }

private:
    // A menu's check box, ringed as the selectors are: Fusion's outline, the
    // window colour made darker, is about 1.9:1 on the light menu and 1.1:1
    // on a dark one.
    static void DrawMenuBox(const QStyleOption* option, QPainter* painter)
    {
        const QPalette& palette = option->palette;
        const QColor text = palette.color(QPalette::WindowText);
        const QRectF box = QRectF(option->rect).adjusted(0.5, 0.5, -0.5, -0.5);
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing, true);
        painter->setPen(QPen(Mixed(palette.color(QPalette::Window), text, 60), 1.0));
        painter->setBrush(palette.color(QPalette::Base));
        painter->drawRect(box);
        if (option->state & State_On) {
            painter->setPen(QPen(palette.color(QPalette::Text), qMax(1.5, box.width() / 8), Qt::SolidLine, Qt::RoundCap,
                                 Qt::RoundJoin));
            const QPointF tick[] = {{box.left() + box.width() * 0.22, box.center().y()},
                                    {box.left() + box.width() * 0.42, box.bottom() - box.height() * 0.25},
                                    {box.right() - box.width() * 0.2, box.top() + box.height() * 0.25}};
            painter->drawPolyline(tick, 3);
        }
        painter->restore();
    }
};

} // namespace

TfrmMain::TfrmMain(QWidget* parent) : QMainWindow(parent)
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
    font.setPixelSize(qMax(1, qRound(12.0 * dpi / kDesignDpi)));
    setFont(font);
#ifdef Q_OS_WIN
    UseWindowFontInPopups(font);
#endif
    const int textHeight = QFontMetrics(font).height();
    if (textHeight != kDesignTextHeight) scale_ = static_cast<double>(textHeight) / kDesignTextHeight;

    InstallAccessibleInterfaces();
    BuildControls();
    BuildMenu();
    layout()->setSizeConstraint(QLayout::SetFixedSize);
    edtValue->setFocus();
    FormCreate();
}

TfrmMain::~TfrmMain()
{
    FormDestroy();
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
    setCentralWidget(client_);

    lblAmount = MakeLabel(client_, "lblAmount", Text(DesignCaption(capAmount)));
    edtValue = new AmountEdit(QStringLiteral("0"), client_);
    edtValue->setObjectName(QStringLiteral("edtValue"));
    edtValue->setGeometry(Scaled(72, 8, 121, 21));
    edtValue->setMaxLength(std::numeric_limits<int>::max());  // no length limit
    edtValue->selectAll();
    edtValue->installEventFilter(this);
    lblAmount->setBuddy(edtValue);

    selCurrency = new QComboBox(client_);
    selCurrency->setObjectName(QStringLiteral("selCurrency"));
    selCurrency->setGeometry(Scaled(200, 8, 97, 21));
    for (const Currency& currency : Currencies())
        selCurrency->addItem(QString::fromLatin1(currency.code.data(), static_cast<qsizetype>(currency.code.size())));
    selCurrency->setMaxVisibleItems(kCurrencyCount);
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
    btnCalculate->installEventFilter(this);
    connect(btnCalculate, &QPushButton::clicked, this, [this] { RunHandler([this] { btnCalculateClick(); }); });

    lblCopy = MakeLabel(client_, "lblCopy", Text(DesignCaption(capCopyHeading)));
    lblCopy->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    lblCurrency = MakeLabel(client_, "lblCurrency", Text(DesignCaption(capCurrency)));
    lblValue = MakeLabel(client_, "lblValue", Text(DesignCaption(capValue)));
    lblRounded = MakeLabel(client_, "lblRounded", Text(DesignCaption(capRounded)));

    for (int row = 0; row < kCurrencyCount; ++row) {
        const int top = 72 + 16 * row;
        const QString code = QString::fromLatin1(Currencies()[static_cast<size_t>(row)].code.data());
        auto* selector = new QRadioButton(Text(DesignCaption(static_cast<MainCaption>(capEuro + row))), client_);
        selector->setObjectName(QStringLiteral("lbl") + code);
        selector->setGeometry(Scaled(48, top, 177, 17));
        selector->installEventFilter(this);
        connect(selector, &QRadioButton::toggled, this, [this] { SelectorToggled(); });
        selectors_[static_cast<size_t>(row)] = selector;

        for (int column = 0; column < 2; ++column) {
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
    selectorStyle->setParent(this);
    for (QRadioButton* selector : selectors_) selector->setStyle(selectorStyle);
    selectors_[Euro]->setChecked(true);
    SelectorToggled();
    SizeHeadings();
    NameForScreenReaders();

    QWidget::setTabOrder(edtValue, selCurrency);
    QWidget::setTabOrder(selCurrency, btnCalculate);
    for (QRadioButton* selector : selectors_) QWidget::setTabOrder(btnCalculate, selector);
    QWidget* previous = btnCalculate;
    for (QRadioButton* selector : selectors_) {
        QWidget::setTabOrder(previous, selector);
        previous = selector;
    }
}

void TfrmMain::BuildMenu()
{
    QMenuBar* bar = menuBar();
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
    connect(Copyroundedvalue1, &QAction::triggered, this, [this](bool checked) {
        // Qt flipped the mark already; the handler flips it itself.
        Copyroundedvalue1->setChecked(!checked);
        RunHandler([this] { Copyroundedvalue1Click(); });
    });

    Language1 = addMenu("Language1", capLanguage);
    languageGroup_ = new QActionGroup(this);
    languageGroup_->setExclusionPolicy(QActionGroup::ExclusionPolicy::Exclusive);
    auto addLanguage = [&](const char* name, const char* caption, void (TfrmMain::*handler)()) {
        QAction* action = addAction(Language1, name, Text(caption));
        action->setCheckable(true);
        languageGroup_->addAction(action);
        connect(action, &QAction::triggered, this, [this, handler] {
            // Qt moved the mark already; the handler moves it itself.
            if (markedLanguage_) markedLanguage_->setChecked(true);
            RunHandler([this, handler] { (this->*handler)(); });
        });
        return action;
    };
    Deutsch1 = addLanguage("Deutsch1", LanguageItemCaption(German), &TfrmMain::Deutsch1Click);
    English1 = addLanguage("English1", LanguageItemCaption(English), &TfrmMain::English1Click);
    Franais1 = addLanguage("Franais1", LanguageItemCaption(French), &TfrmMain::Franais1Click);
    Dutch1 = addLanguage("Dutch1", LanguageItemCaption(Dutch), &TfrmMain::Dutch1Click);
    MarkLanguage(English1);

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
        activated_ = true;
        const bool handled = QMainWindow::event(event);
        RunHandler([this] { FormActivate(); });
        return handled;
    }
    return QMainWindow::event(event);
}

void TfrmMain::FormActivate()
{
    selCurrency->setCurrentIndex(Euro);
    Main::InvalidValueText = QStringLiteral("Not a valid value.");

    const QString section = QString::fromLatin1(kSettingsSection);
    Main::CurrentLanguage = Main::RegSettings->ReadIntegerSetting(section, QLatin1String(kLanguageValue), English);
    switch (Main::CurrentLanguage) {
    case Dutch:
        ApplyDutch();
        MarkLanguage(Dutch1);
        break;
    case German:
        ApplyGerman();
        MarkLanguage(Deutsch1);
        break;
    case French:
        ApplyFrench();
        MarkLanguage(Franais1);
        break;
    default:
        break;  // English and unknown values keep the window's own captions
    }

    Copyroundedvalue1->setChecked(
        Main::RegSettings->ReadBoolSetting(section, QLatin1String(kCopyRoundedValue), false));
    SetHighlight(Copyroundedvalue1->isChecked());
}

void TfrmMain::btnCalculateClick()
{
    Float80 amount;
    try {
        amount = ParseAmount(edtValue->text().toLocal8Bit().toStdString(), DecimalSymbol());
    } catch (const EConvertError&) {
        ShowInvalidAmountReport(Main::InvalidValueText, this);
        return;
    }
    LabelTexts texts;
    CalculateLabels(amount, selCurrency->currentIndex(), DecimalSymbol(), texts);
    for (int i = 0; i < texts.written; ++i) {
        QLabel* label = labels_[static_cast<size_t>(i)];
        label->setText(QString::fromLocal8Bit(texts.texts[static_cast<size_t>(i)]));
        TipWhenCut(label);
    }
    DescribeRows();
    if (texts.overflow) throw EOverflow();
}

QString TfrmMain::FormatRounded(Float80 value, int decimals) const
{
    return QString::fromLocal8Bit(ambimint::FormatRounded(value, decimals, DecimalSymbol()));
}

void TfrmMain::Exit1Click() { close(); }

void TfrmMain::Copy1Click()
{
    const bool rounded = Copyroundedvalue1->isChecked();
    for (int row = 0; row < kCurrencyCount; ++row) {
        if (!selectors_[static_cast<size_t>(row)]->isChecked()) continue;
        const QLabel* label = labels_[static_cast<size_t>(2 * row + (rounded ? 1 : 0))];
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
        font.setBold((i % 2 == 1) == rounded);
        label->setFont(font);
        TipWhenCut(label);
    }
}

void TfrmMain::ChooseLanguage(int index, QAction* item)
{
    switch (index) {
    case English: ApplyEnglish(); break;
    case Dutch: ApplyDutch(); break;
    case German: ApplyGerman(); break;
    case French: ApplyFrench(); break;
    }
    Main::CurrentLanguage = index;
    SaveSetting([index] {
        Main::RegSettings->WriteIntegerSetting(QString::fromLatin1(kSettingsSection), QLatin1String(kLanguageValue),
                                               index);
    });
    MarkLanguage(item);
}

void TfrmMain::MarkLanguage(QAction* item)
{
    item->setChecked(true);
    markedLanguage_ = item;
}

void TfrmMain::English1Click() { ChooseLanguage(English, English1); }
void TfrmMain::Dutch1Click() { ChooseLanguage(Dutch, Dutch1); }
void TfrmMain::Deutsch1Click() { ChooseLanguage(German, Deutsch1); }
void TfrmMain::Franais1Click() { ChooseLanguage(French, Franais1); }

void TfrmMain::ApplyEnglish() { ApplyColumn(English); }
void TfrmMain::ApplyDutch() { ApplyColumn(Dutch); }
void TfrmMain::ApplyGerman() { ApplyColumn(German); }
void TfrmMain::ApplyFrench() { ApplyColumn(French); }

void TfrmMain::ApplyColumn(int language)
{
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
        const auto index = static_cast<size_t>(2 * row);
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
    const QString url = QUrl::fromLocalFile(folder + QStringLiteral("/ambimint.txt")).toString(QUrl::FullyEncoded);
    QProcess::startDetached(opener, {url}, folder);
#endif
}

void TfrmMain::About1Click()
{
    auto box = std::make_unique<TAboutBox>(this);
    box->SetLanguage(Main::CurrentLanguage);
    box->exec();
}

// Only the selected row selector is a tab stop.
void TfrmMain::SelectorToggled()
{
    for (QRadioButton* selector : selectors_)
        selector->setFocusPolicy(selector->isChecked() ? Qt::StrongFocus : Qt::ClickFocus);
}

bool TfrmMain::MoveFocusByArrow(QWidget* from, int step)
{
    std::array<QWidget*, 3 + kCurrencyCount> order{edtValue, selCurrency, btnCalculate};
    for (int row = 0; row < kCurrencyCount; ++row) order[static_cast<size_t>(3 + row)] = selectors_[static_cast<size_t>(row)];
    const auto it = std::find(order.begin(), order.end(), from);
    if (it == order.end()) return false;
    const int size = static_cast<int>(order.size());
    QWidget* target = order[static_cast<size_t>(((it - order.begin()) + step + size) % size)];
    if (auto* selector = qobject_cast<QRadioButton*>(target)) selector->setChecked(true);
    target->setFocus(Qt::TabFocusReason);
    return true;
}

// A mnemonic letter typed alone while the button or a selector has the focus.
bool TfrmMain::TriggerMnemonic(QChar letter)
{
    letter = letter.toLower();
    if (Mnemonic(lblAmount->text()) == letter) {
        edtValue->setFocus(Qt::ShortcutFocusReason);
        return true;
    }
    if (Mnemonic(btnCalculate->text()) == letter) {
        btnCalculate->click();
        return true;
    }
    for (QRadioButton* selector : selectors_) {
        if (Mnemonic(selector->text()) == letter) {
            Select(selector);
            return true;
        }
    }
    return false;
}

void TfrmMain::Select(QRadioButton* selector)
{
    selector->setChecked(true);
    selector->setFocus(Qt::ShortcutFocusReason);
}

bool TfrmMain::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == edtValue) {
        if (event->type() == QEvent::ShortcutOverride &&
            static_cast<QKeyEvent*>(event)->matches(QKeySequence::Copy)) {
            event->ignore();  // let Ctrl+C reach Edit > Copy
            return true;
        }
        if (event->type() == QEvent::FocusIn) {
            const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
            if (reason != Qt::MouseFocusReason && reason != Qt::ActiveWindowFocusReason &&
                reason != Qt::PopupFocusReason && reason != Qt::MenuBarFocusReason)
                edtValue->selectAll();
        }
        return false;
    }
    // Alt+letter: Qt's animated click would act 100 ms later, after keys
    // already queued behind it. An ambiguous one is left to Qt (focus only).
    if (event->type() == QEvent::Shortcut && !static_cast<QShortcutEvent*>(event)->isAmbiguous()) {
        if (watched == btnCalculate) {
            btnCalculate->click();
            return true;
        }
        if (auto* selector = qobject_cast<QRadioButton*>(watched)) {
            Select(selector);
            return true;
        }
    }
    if (event->type() != QEvent::KeyPress) return false;
    auto* key = static_cast<QKeyEvent*>(event);
    auto* widget = qobject_cast<QWidget*>(watched);
    const Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;
    switch (key->key()) {
    case Qt::Key_Right:
    case Qt::Key_Down:
        return modifiers == Qt::NoModifier && MoveFocusByArrow(widget, 1);
    case Qt::Key_Left:
    case Qt::Key_Up:
        return modifiers == Qt::NoModifier && MoveFocusByArrow(widget, -1);
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (watched == btnCalculate && modifiers == Qt::NoModifier) {
            btnCalculate->click();
            return true;
        }
        return false;
    default:
        break;
    }
    const QString text = key->text();
    if (modifiers == Qt::NoModifier && text.size() == 1 && text[0].isLetterOrNumber())
        return TriggerMnemonic(text[0]);
    return false;
}

} // namespace ambimint
