// The window with what Windows gives it: the design font, the regional
// decimal symbol and its change broadcast, the memory status. Runs on a real
// display (under wine: Xvfb); the registry is the prefix's own.
#include <QAction>
#include <QApplication>
#include <QFontInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>

#include <gtest/gtest.h>
#include <windows.h>

#include <memory>
#include <string>

#include "core/float80.h"
#include "core/locale.h"
#include "ui/About.h"
#include "ui/Application.h"
#include "ui/Main.h"

namespace ambimint {
namespace {

constexpr const char* kSelectors[] = {"lblEuro", "lblATS", "lblBEF", "lblDEM", "lblESP", "lblFIM",
                                      "lblFRF",  "lblIEP", "lblITL", "lblLUF", "lblNLG", "lblPTE"};

template <typename T>
T* Find(const QWidget* window, const char* name)
{
    T* child = window->findChild<T*>(QLatin1String(name));
    EXPECT_NE(child, nullptr) << name;
    return child;
}

std::unique_ptr<TfrmMain> StartWindow()
{
    RegDeleteTreeA(HKEY_CURRENT_USER, "Software\\Ambimint v1.0");
    auto window = std::make_unique<TfrmMain>();
    window->show();
    window->activateWindow();
    QApplication::processEvents();
    return window;
}

TEST(WindowsWindow, TheDesignFontIsASansSerifOfTheSystem)
{
    const auto w = StartWindow();
    const QString family = QFontInfo(w->font()).family();
    EXPECT_TRUE(family == "MS Sans Serif" || family == "Microsoft Sans Serif") << family.toStdString();
}

TEST(WindowsWindow, EveryCaptionFitsItsControl)
{
    const auto w = StartWindow();
    for (const char* item : {"English1", "Dutch1", "Deutsch1", "Franais1"}) {
        Find<QAction>(w.get(), item)->trigger();
        for (const char* row : kSelectors) {
            auto* selector = Find<QRadioButton>(w.get(), row);
            EXPECT_LE(selector->sizeHint().width(), selector->width()) << item << " " << selector->text().toStdString();
        }
        auto* button = Find<QPushButton>(w.get(), "btnCalculate");
        EXPECT_LT(button->fontMetrics().horizontalAdvance(button->text()), button->width())
            << item << " " << button->text().toStdString();
    }
}

// The user's own setting, changed as the regional settings dialog changes it.
class DecimalSetting {
public:
    explicit DecimalSetting(QWidget* window) : window_(window)
    {
        GetLocaleInfoEx(LOCALE_NAME_USER_DEFAULT, LOCALE_SDECIMAL, saved_, 8);
    }
    ~DecimalSetting() { Set(saved_); }
    // Stores the symbol and sends the window the broadcast Windows sends.
    void Set(const wchar_t* symbol) const
    {
        ASSERT_TRUE(SetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, symbol));
        SendMessageW(reinterpret_cast<HWND>(window_->winId()), WM_SETTINGCHANGE, 0, reinterpret_cast<LPARAM>(L"intl"));
        QApplication::processEvents();
    }

private:
    QWidget* window_;
    wchar_t saved_[8] = L".";
};

TEST(WindowsWindow, TheDecimalSymbolFollowsTheRegionalSettingWhenItChanges)
{
    const auto w = StartWindow();
    const DecimalSetting setting(w.get());
    setting.Set(L".");
    EXPECT_EQ(DecimalSymbol(), '.');

    setting.Set(L",");
    EXPECT_EQ(DecimalSymbol(), ',');
    Find<QLineEdit>(w.get(), "edtValue")->setText(QStringLiteral("1,5"));
    Find<QPushButton>(w.get(), "btnCalculate")->click();
    EXPECT_EQ(Find<QLabel>(w.get(), "valDEM")->text(), QStringLiteral("2,933745"));

    setting.Set(L".");
    EXPECT_EQ(DecimalSymbol(), '.');
}

// One character of the ANSI code page outside ASCII: read in that code page,
// written and read back by the window as the one byte it is there.
TEST(WindowsWindow, AnAnsiDecimalSymbolOutsideAsciiIsUsed)
{
    ASSERT_EQ(GetACP(), 1252u) << "the window's code page is the system's";
    const auto w = StartWindow();
    const DecimalSetting setting(w.get());
    setting.Set(L"\u00B7");
    EXPECT_EQ(DecimalSymbol(), '\xB7');
    Find<QLineEdit>(w.get(), "edtValue")->setText(QStringLiteral("1\u00B75"));
    Find<QPushButton>(w.get(), "btnCalculate")->click();
    EXPECT_EQ(Find<QLabel>(w.get(), "valDEM")->text(), QStringLiteral("2\u00B7933745"));
    EXPECT_EQ(Find<QLabel>(w.get(), "rndDEM")->text(), QStringLiteral("2\u00B793"));

    setting.Set(L"\u00B7\u00B7");  // two characters: the default
    EXPECT_EQ(DecimalSymbol(), '.');
}

TEST(WindowsWindow, FramesHaveNoSizingBorder)
{
    const auto w = StartWindow();
    TAboutBox box(w.get());
    box.show();
    QApplication::processEvents();
    for (QWidget* window : {static_cast<QWidget*>(w.get()), static_cast<QWidget*>(&box)}) {
        const LONG_PTR style = GetWindowLongPtrW(reinterpret_cast<HWND>(window->winId()), GWL_STYLE);
        EXPECT_EQ(style & WS_THICKFRAME, 0) << window->objectName().toStdString();
        EXPECT_EQ(style & WS_MAXIMIZEBOX, 0) << window->objectName().toStdString();
    }
    box.hide();
}

TEST(WindowsWindow, MessageBoxesAndMenusUseTheWindowsFont)
{
    const auto w = StartWindow();
    const std::string font = w->font().toString().toStdString();
    const QList<QMenu*> menus = w->findChildren<QMenu*>();
    ASSERT_GE(menus.size(), 4);  // File, Edit, Language, Help, and any the style adds
    for (const QMenu* menu : menus)
        EXPECT_EQ(menu->font().toString().toStdString(), font) << menu->title().toStdString();
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Ambimint"), QStringLiteral("x"), QMessageBox::Ok, w.get());
    box.show();
    QApplication::processEvents();
    EXPECT_EQ(box.font().toString().toStdString(), font);
    for (const QLabel* label : box.findChildren<QLabel*>())
        EXPECT_EQ(QFontInfo(label->font()).family(), QFontInfo(w->font()).family());
    box.hide();
}

TEST(WindowsWindow, TheAboutBoxShowsTheMemoryStatus)
{
    const auto w = StartWindow();
    TAboutBox box(w.get());
    const QString physical = Find<QLabel>(&box, "valPhys")->text();
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[1-9][0-9]*(\\.[0-9]{1,3})? KB$")).match(physical).hasMatch())
        << physical.toStdString();
    const QString load = Find<QLabel>(&box, "valRes")->text();
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^([0-9]|[1-9][0-9]|100) %$")).match(load).hasMatch())
        << load.toStdString();
}

}  // namespace
}  // namespace ambimint

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    ambimint::EstablishFloatEnvironment();
    ambimint::ReadLocaleSymbols();
    QApplication app(argc, argv);
    ambimint::SetUpApplication(app);
    return RUN_ALL_TESTS();
}
