// The main window's keys beyond Qt's own: the arrows move through the
// amount, the list, Calculate and the rows (choosing a row as they reach
// it); while the button or a selector has the focus, a mnemonic letter
// typed alone acts as Alt+letter; Alt+letter acts at once; Ctrl+C in the amount reaches
// Edit > Copy; the amount is selected whole when the keyboard enters it.
#pragma once

#include <QObject>

#include <array>

#include "core/currency.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace ambimint {

class WindowKeys : public QObject {
public:
    struct Controls {
        QLabel* amountLabel;  // its mnemonic moves to the amount
        QLineEdit* amount;
        QComboBox* currency;
        QPushButton* calculate;
        std::array<QRadioButton*, kCurrencyCount> selectors;
    };

    // Watches the amount, the button and the selectors; owned by `parent`.
    WindowKeys(const Controls& controls, QObject* parent);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool MoveFocusByArrow(QWidget* from, int step);
    bool TriggerMnemonic(QChar letter);
    static void Select(QRadioButton* selector);

    Controls controls_;
};

}  // namespace ambimint
