// The options of every mode, shared by the command line and the page. Each
// mode states the options it takes in a table of OptionRule; the command
// line's parser (cli/command_line.h) reads the arguments by the union of all
// tables, so that a value is always taken as the value of its option ("-o
// --help" names a file called "--help") and "-5" stays an amount, the page
// names its options (ReadNamedOptions), and the mode then applies the
// options it was given, in order.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/legal.h"

namespace ambimint {

// An option as the parser sees it.
struct OptionShape {
    std::string names;  // "--amount", or "-o,--output": the long name last
    const char* needs;  // what its value is, for "--amount needs a COLUMN"; nullptr: a flag
};

// One option of the command line: its long name ("--output", also for -o)
// and its value (empty for a flag).
struct GivenOption {
    std::string name;
    std::string value;
};

struct CommandLine {
    std::vector<GivenOption> options;   // in the order given
    std::vector<std::string> operands;  // what is not an option, also everything after "--"
    std::string unknownOption;          // the first argument that looks like an option no table has
    bool Has(std::string_view name) const;
};

// An option as a script names it: the long name without its dashes
// ("amount"), and its value, none for a flag.
struct NamedOption {
    std::string name;
    std::optional<std::string> value;
};

// The same reading for options already named, with the same problems as
// the command line's ("--legal takes no value", "--amount needs a COLUMN").
std::optional<CommandLine> ReadNamedOptions(const std::vector<NamedOption>& named,
                                            const std::vector<OptionShape>& shapes, std::string& problem);

// The shape one of whose spellings is `spelling` ("-o", "--output").
const OptionShape* ShapeSpelt(std::string_view spelling, const std::vector<OptionShape>& shapes);

// One option of a mode: its shape, and how its value goes into the mode's
// settings; `apply` returns the problem to report, or nothing.
template <class Settings>
struct OptionRule {
    OptionShape shape;
    std::string (*apply)(const std::string& value, Settings& settings);
};

template <class Settings>
void AddShapes(const std::vector<OptionRule<Settings>>& rules, std::vector<OptionShape>& shapes)
{
    for (const OptionRule<Settings>& rule : rules) shapes.push_back(rule.shape);
}

// The long name of a shape: "-o,--output" -> "--output".
std::string_view LongName(const OptionShape& shape);

// Applies each given option with the rule of its name; options named in
// `ignored` (the mode switches) are left out. Empty, or the problem:
// "--threads does not apply to --rates".
template <class Settings>
std::string ApplyOptions(const CommandLine& line, const std::vector<OptionRule<Settings>>& rules,
                         const std::vector<std::string_view>& ignored, std::string_view mode, Settings& settings)
{
    for (const GivenOption& given : line.options) {
        bool skip = false;
        for (const std::string_view name : ignored) skip = skip || name == given.name;
        if (skip) continue;
        const OptionRule<Settings>* rule = nullptr;
        for (const OptionRule<Settings>& r : rules)
            if (LongName(r.shape) == given.name) rule = &r;
        if (!rule) return given.name + " does not apply to " + std::string(mode);
        if (std::string problem = rule->apply(given.value, settings); !problem.empty()) return problem;
    }
    return {};
}

// What every converting mode shares: the decimal symbol and the exact route.
struct ConversionSettings {
    char decimalSymbol = '.';
    bool decimalSymbolGiven = false;
    std::optional<LegalOptions> legal;
};

std::string TakeDecimalSymbol(const std::string& value, ConversionSettings& settings);
std::string TakeLegal(const std::string& value, ConversionSettings& settings);
std::string TakeRoundUp(const std::string& value, ConversionSettings& settings);
std::string TakeTriangulate(const std::string& value, ConversionSettings& settings);

// The rules of the options above, for a mode whose settings derive from
// ConversionSettings.
template <class Settings>
std::vector<OptionRule<Settings>> DecimalSymbolRule()
{
    return {{{"--decimal-symbol", "a character"},
             [](const std::string& v, Settings& s) { return TakeDecimalSymbol(v, s); }}};
}
template <class Settings>
std::vector<OptionRule<Settings>> ExactRouteRules()
{
    return {
        {{"--legal", nullptr}, [](const std::string& v, Settings& s) { return TakeLegal(v, s); }},
        {{"--round-up", nullptr}, [](const std::string& v, Settings& s) { return TakeRoundUp(v, s); }},
        {{"--triangulate", "a number of decimals"},
         [](const std::string& v, Settings& s) { return TakeTriangulate(v, s); }},
    };
}

// The most threads a mode takes, also when it takes one per core.
inline constexpr int kMaxThreads = 256;

struct ThreadSettings {
    int threads = 0;  // 0: one per available core
};

// --threads N, N from 1 to kMaxThreads: a plain decimal count, as every
// count of the options ("+4" and " 4" are refused).
std::string TakeThreads(const std::string& value, ThreadSettings& settings);
const char* ThreadsNeeds();  // "a number from 1 to 256"

template <class Settings>
std::vector<OptionRule<Settings>> ThreadsRule()
{
    return {{{"--threads", ThreadsNeeds()}, [](const std::string& v, Settings& s) { return TakeThreads(v, s); }}};
}

// A comma-separated list of currency codes in any case, blanks around each
// ignored, in the order given: "EUR,dem, ITL" -> {Euro, DEM, ITL}. nullopt
// when one is unknown, `unknown` then naming it ("" for an empty one).
std::optional<std::vector<int>> ReadTargets(std::string_view list, std::string& unknown);

// Why `symbol` cannot be a decimal symbol anywhere (a digit, a sign, an
// exponent mark, a blank, a control character, a quote), or empty.
std::string DecimalSymbolProblem(char symbol);

}  // namespace ambimint
