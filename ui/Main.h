// The main window: the amount, its currency, Calculate, and the twelve rows
// of results, with the File, Edit, Language and Help menus.
#pragma once

#include <QString>
#include <QWidget>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>

#include "core/float80.h"
#include "settings/settings.h"
#include "ui/Captions.h"

class QAction;
class QActionGroup;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QMenuBar;
class QPushButton;
class QRadioButton;

namespace ambimint {

class TfrmMain;

// The state the window's handlers share beyond its controls.
namespace Main {
extern TfrmMain* frmMain;
extern std::unique_ptr<SettingsStore> RegSettings;
extern int32_t CurrentLanguage;  // a LanguageIndex, possibly outside 0..3
extern QString InvalidValueText;
}  // namespace Main

// A plain window with the menu bar in its layout: QMainWindow's dock and
// tool bar machinery, which this window has no use for, costs some 350 KB
// resident at start.
class TfrmMain : public QWidget {
    Q_OBJECT

public:
    explicit TfrmMain(QWidget* parent = nullptr);
    ~TfrmMain() override;

    // Event handlers, each run for one user event.
    void FormCreate();
    void FormActivate();
    void FormDestroy();
    void btnCalculateClick();
    void Exit1Click();
    void Copy1Click();
    void Copyroundedvalue1Click();
    void LanguageClick(int language);  // language 0..3, from the Language menu
    void License1Click();
    void About1Click();

    void HighlightValues();
    void HighlightRounded();
    QString FormatRounded(Float80 value, int decimals) const;

    // The factor every design position and size is multiplied by.
    double designScale() const { return scale_; }

    QMenuBar* menuBar() const { return menuBar_; }

protected:
    bool event(QEvent* event) override;

private:
    void BuildControls();
    void BuildMenu();
    QRect Scaled(int left, int top, int width, int height) const;
    void ApplyColumn(int language);
    void SizeHeadings();
    void MarkLanguage(QAction* item);
    void SetHighlight(bool rounded);
    void SelectorToggled();
    void NameForScreenReaders();
    void DescribeRows();
    void TellOfSettingsRepair();
    void SaveSetting(const std::function<void()>& write);

    double scale_ = 1.0;
    bool activated_ = false;
    bool toldReadOnly_ = false;  // each note on a write the store declined, once a run
    bool toldRefused_ = false;
    int captionLanguage_ = English;  // the column the captions come from

    QWidget* client_ = nullptr;
    QMenuBar* menuBar_ = nullptr;
    QLabel* lblAmount = nullptr;
    QLineEdit* edtValue = nullptr;
    QComboBox* selCurrency = nullptr;
    QLabel* lblCurrencyList = nullptr;  // hidden: names the list for screen readers
    QPushButton* btnCalculate = nullptr;
    QLabel* lblCopy = nullptr;
    QLabel* lblCurrency = nullptr;
    QLabel* lblValue = nullptr;
    QLabel* lblRounded = nullptr;
    std::array<QRadioButton*, 12> selectors_{};
    std::array<QLabel*, 24> labels_{};  // valEuro, rndEuro, ... valPTE, rndPTE

    QMenu* File1 = nullptr;
    QMenu* Edit1 = nullptr;
    QMenu* Language1 = nullptr;
    QMenu* Help1 = nullptr;
    QAction* Exit1 = nullptr;
    QAction* Copy1 = nullptr;
    QAction* N1 = nullptr;
    QAction* Copyroundedvalue1 = nullptr;
    std::array<QAction*, kLanguageCount> languageActions_{};  // by LanguageIndex
    QAction* License1 = nullptr;
    QAction* About1 = nullptr;
    QActionGroup* languageGroup_ = nullptr;
    QAction* markedLanguage_ = nullptr;  // the mark the handlers last set
};

}  // namespace ambimint
