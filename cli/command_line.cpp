// The command line read by CLI11, which takes every value as its option's
// whatever it looks like and keeps the options in their order.
#include "command_line.h"

#include <CLI/CLI.hpp>
#include <map>
#include <string_view>

#include "core/parse.h"

namespace ambimint {
namespace {

// "--legal=yes" and "--output=" are refused here: the parser would take the
// first for a boolean and let the second take the next argument as its value.
std::string InlineValueProblem(int argc, const char* const* argv, const std::vector<OptionShape>& shapes)
{
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--") break;
        const size_t equals = arg.find('=');
        if (arg.substr(0, 2) == "--" && equals != std::string_view::npos) {
            const std::string_view name = arg.substr(0, equals);
            if (const OptionShape* shape = ShapeSpelt(name, shapes)) {
                if (!shape->needs) return std::string(name) + " takes no value";
                if (equals + 1 == arg.size()) return std::string(name) + " needs " + shape->needs;
            }
            continue;
        }
        if (const OptionShape* shape = ShapeSpelt(arg, shapes); shape && shape->needs) ++i;  // its value
    }
    return {};
}

// The arguments that are amounts however they start, by index: neither an
// option's spelling nor its value, and taken by the amount reader with the
// line's decimal symbol. CLI11 would take "-.5" for the short option '.'.
std::vector<int> AmountArguments(int argc, const char* const* argv, const std::vector<OptionShape>& shapes, char symbol)
{
    constexpr std::string_view kSymbolOption = "--decimal-symbol";
    std::vector<int> dashed;
    std::optional<std::string_view> symbolGiven;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--") break;
        const size_t equals = arg.find('=');
        if (arg.substr(0, 2) == "--" && equals != std::string_view::npos) {
            if (arg.substr(0, equals) == kSymbolOption) symbolGiven = arg.substr(equals + 1);
            continue;
        }
        if (const OptionShape* shape = ShapeSpelt(arg, shapes)) {
            if (shape->needs && i + 1 < argc) {
                if (LongName(*shape) == kSymbolOption) symbolGiven = argv[i + 1];
                ++i;  // its value
            }
            continue;
        }
        if (arg.size() > 1 && arg[0] == '-') dashed.push_back(i);
    }
    // One the mode will refuse leaves the default: the refusal then names
    // the symbol, not the amount.
    if (symbolGiven && symbolGiven->size() == 1 && DecimalSymbolProblem((*symbolGiven)[0]).empty())
        symbol = (*symbolGiven)[0];
    std::vector<int> amounts;
    for (const int i : dashed)
        if (ScanAmount(argv[i], symbol)) amounts.push_back(i);
    return amounts;
}

}  // namespace

std::optional<CommandLine> ReadCommandLine(int argc, const char* const* argv, const std::vector<OptionShape>& shapes,
                                           char decimalSymbol, std::string& problem)
{
    problem = InlineValueProblem(argc, argv, shapes);
    if (!problem.empty()) return std::nullopt;

    // The parser sees each amount as a stand-in that cannot look like an
    // option nor equal another argument, and the operands get it back.
    const std::vector<int> amounts = AmountArguments(argc, argv, shapes, decimalSymbol);
    std::vector<std::string> standIns;
    std::vector<const char*> arguments(argv, argv + argc);
    for (const int i : amounts) {
        std::string standIn = "\x01" + std::to_string(i);
        for (bool clash = true; clash;) {
            clash = false;
            for (int j = 0; j < argc; ++j) clash = clash || standIn == argv[j];
            if (clash) standIn.insert(0, 1, '\x01');
        }
        standIns.push_back(std::move(standIn));
    }
    for (size_t k = 0; k < amounts.size(); ++k) arguments[static_cast<size_t>(amounts[k])] = standIns[k].c_str();

    CLI::App app;
    app.set_help_flag();  // the help text is the tool's own
    app.allow_extras();   // unknown options are reported by the mode, which names itself
    app.allow_windows_style_options(false);
    struct Known {
        const CLI::Option* option;
        std::string longName;
        bool takesValue;
    };
    std::vector<Known> knownOptions;
    for (const OptionShape& shape : shapes) {
        if (ShapeSpelt(LongName(shape), shapes) != &shape) continue;  // shared by several modes: added once
        CLI::Option* option = shape.needs ? app.add_option(shape.names)->expected(1)
                                          : app.add_flag(shape.names)->disable_flag_override();
        option->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
        knownOptions.push_back({option, std::string(LongName(shape)), shape.needs != nullptr});
    }
    CommandLine line;
    app.add_option("operands", line.operands)->expected(0, -1);

    try {
        app.parse(argc, arguments.data());
    } catch (const CLI::ArgumentMismatch&) {
        // Every value is taken whatever it looks like, so only the last
        // argument can lack one.
        const std::string_view last = argv[argc - 1];
        const OptionShape* shape = ShapeSpelt(last, shapes);
        problem = shape && shape->needs ? std::string(last) + " needs " + shape->needs
                                        : "cannot read the options at '" + std::string(last) + "'";
        return std::nullopt;
    } catch (const CLI::ParseError& error) {
        problem = error.what();
        return std::nullopt;
    }

    // The values of an option given more than once are its results in turn.
    std::map<const CLI::Option*, size_t> seen;
    for (const CLI::Option* option : app.parse_order()) {
        for (const Known& known : knownOptions) {
            if (known.option != option) continue;
            const size_t index = seen[option]++;
            const std::vector<std::string>& results = option->results();
            line.options.push_back(
                {known.longName, known.takesValue && index < results.size() ? results[index] : std::string()});
        }
    }
    for (std::string& operand : line.operands)
        for (size_t k = 0; k < amounts.size(); ++k)
            if (operand == standIns[k]) operand = argv[amounts[k]];
    for (const std::string& extra : app.remaining())
        if (extra != "--") {
            line.unknownOption = extra;
            break;
        }
    return line;
}

}  // namespace ambimint
