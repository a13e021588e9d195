// The databases' functions apart from any database: texts in, texts out,
// and a fault for what must become the database's error. Nothing here
// throws; a database's entry point turns the fault into its own error with
// message(), the batch tool's words for it.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/calculate.h"

namespace ambimint::db {

enum class Fault {
    None,
    UnknownCurrency,  // "Unknown currency; expected Euro, ATS, ... HRK or BGN."
    NotAnAmount,      // "Not a valid value."
    Overflow,         // "Floating point overflow."
    BadArgument,      // a mode or decimal symbol the tool's options refuse
    OutOfMemory,
    Internal,
};

// One per connection or process; not for two threads at once.
class SqlFunctions {
public:
    SqlFunctions();
    ~SqlFunctions();
    SqlFunctions(const SqlFunctions&) = delete;
    SqlFunctions& operator=(const SqlFunctions&) = delete;

    // The legal route's rounded text, as --legal writes it with '.', but
    // from 10^18 on with every digit where the tool writes 15:
    //   ("100", "DEM", "EUR", "legal") -> "51.13"
    //   ("100", "DEM", "FRF", "triangulate:3") -> "335.38"
    //   ("2000", "BGN", "EUR", "round-up") -> "1022.59"
    //   ("1e20", "DEM", "EUR", "legal") -> "51129188119621848524.67"
    // `mode` is "legal", "round-up", "triangulate:N", or several of them
    // joined by "," ("round-up,triangulate:3").
    Fault Convert(std::string_view amount, std::string_view source, std::string_view target, std::string_view mode,
                  std::string& out);

    // The exact result: every digit when its decimal ends, else the first
    // 40 significant digits rounded half away from zero; plain notation,
    // no trailing zeros after the point.
    //   ("100", "EUR", "DEM") -> "195.583"
    //   ("1", "DEM", "EUR") -> "0.5112918811962184852466727680831156082073"
    Fault ConvertExact(std::string_view amount, std::string_view source, std::string_view target, std::string& out);

    // The window's 24 texts, as the batch tool writes them with that
    // decimal symbol (a one-character text).
    Fault WindowTexts(std::string_view amount, std::string_view source, std::string_view decimalSymbol,
                      LabelTexts& out);

    // The tool's words for the last fault.
    const std::string& message() const { return message_; }

private:
    struct State;
    Fault Fail(Fault fault, std::string message);
    template <class Work>
    Fault Guarded(Work&& work);
    std::string message_;
    std::unique_ptr<State> state_;
};

// The codes of the window's twelve rows in their order, "Euro" first.
std::string_view RowCode(int row);

}  // namespace ambimint::db
