// The errors that leave the core. Their messages are the platform's English
// texts; ReportText adds the full stop that the error report shows.
#pragma once

#include <stdexcept>
#include <string>

namespace ambimint {

// A text that is not an amount. Its own message is never shown to the user.
class EConvertError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class EMathError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class EOverflow : public EMathError {
public:
    EOverflow() : EMathError("Floating point overflow") {}
};

class EZeroDivide : public EMathError {
public:
    EZeroDivide() : EMathError("Floating point division by zero") {}
};

class EInvalidOp : public EMathError {
public:
    EInvalidOp() : EMathError("Invalid floating point operation") {}
};

// The message as the error report shows it: a full stop is added when the
// message is not empty and its last character has a code above that of ".".
//   "Floating point overflow"       -> "Floating point overflow."
//   "Failed to create key Ambimint v1.0" -> "... v1.0." ('0' > '.')
//   "Invalid data type for 'Language'"   -> unchanged ('\'' < '.')
//   ""                                    -> ""
std::string ReportText(const std::string& message);

}  // namespace ambimint
