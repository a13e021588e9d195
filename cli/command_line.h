// The command line read into the options of options/options.h.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "options/options.h"

namespace ambimint {

// Reads argv by `shapes`; nullopt with `problem` set when an option lacks its
// value or a flag was given one ("--legal=yes"). An argument that the amount
// reader takes is an operand, never an option, however it starts: "-.5"
// with the decimal symbol of the last --decimal-symbol given, else
// `decimalSymbol`; the options' own spellings ("-o", "-h") stay options.
std::optional<CommandLine> ReadCommandLine(int argc, const char* const* argv, const std::vector<OptionShape>& shapes,
                                           char decimalSymbol, std::string& problem);

}  // namespace ambimint
