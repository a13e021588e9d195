// The program's reports and its one note, all modal message boxes centred on the screen.
#pragma once

#include <QString>

#include <exception>
#include <string>

class QWidget;

namespace ambimint {

inline constexpr const char* kApplicationTitle = "Ambimint";

// The invalid-amount report: caption "Error", the error icon, one OK
// button that both Enter and Esc close, the message in the current language.
void ShowInvalidAmountReport(const QString& message, QWidget* parent);

// The application-wide error report: caption "Ambimint", the stop icon, OK,
// the message with the full stop rule ("Floating point overflow.").
void ShowErrorReport(const std::string& message);

// A note that is no error: caption "Ambimint", the information icon, OK.
void ShowSettingsNote(const QString& message, QWidget* parent);

// Runs one event handler; an error that leaves it ends it there and is shown
// by the error report, after which the program goes on.
template <typename Handler>
void RunHandler(Handler&& handler)
{
    try {
        handler();
    } catch (const std::exception& error) {
        ShowErrorReport(error.what());
    }
}

}  // namespace ambimint
