/*
 * Turns argv into a CommandLine by a table of OptionShape entries, and applies single option
 * values to ConversionSettings. ReadCommandLine first scans argv itself for misuse of '=', then
 * lets CLI11 parse, then lists the options in the order they were typed, under their long names.
 * The Take functions stand apart from the parser: they change the settings and return an empty
 * string, or return a message and leave the settings as they were.
 */
#include "options.h"

#include <CLI/CLI.hpp>
#include <map>

namespace ambimint {
namespace {

// Every spelling of a shape: "-o,--output" -> {"-o", "--output"}.
std::vector<std::string_view> Spellings(const OptionShape& shape)
{
    std::vector<std::string_view> names;
    std::string_view rest = shape.names;
    while (!rest.empty()) {
        const size_t comma = rest.find(',');
        // The views point into shape.names and last no longer than that text. Without a comma,
        // substr takes all that is left.
        names.push_back(rest.substr(0, comma));
        if (comma == std::string_view::npos) break;
        rest.remove_prefix(comma + 1);
    }
    return names;
}

// The first shape with the spelling wins. The result points into `shapes`, and ReadCommandLine
// compares that pointer to skip repeated shapes.
const OptionShape* ShapeSpelt(std::string_view spelling, const std::vector<OptionShape>& shapes)
{
    for (const OptionShape& shape : shapes)
        for (const std::string_view name : Spellings(shape))
            if (name == spelling) return &shape;
    return nullptr;
}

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
            // For "--output=" the '=' is at 8 and the size is 9, so 8 + 1 == 9 marks an empty
            // value. An unknown name is left to the parser.
            if (const OptionShape* shape = ShapeSpelt(name, shapes)) {
                if (!shape->needs) return std::string(name) + " takes no value";
                if (equals + 1 == arg.size()) return std::string(name) + " needs " + shape->needs;
            }
            continue;
        }
        // Without this skip, a value such as "--legal=yes" after "-o" would be checked as an
        // option.
        if (const OptionShape* shape = ShapeSpelt(arg, shapes); shape && shape->needs) ++i;  // its value
    }
    return {};
}

} // namespace

// ReadCommandLine stores long names, so for the shape "-o,--output" only "--output" is found, even
// if "-o" was typed.
bool CommandLine::Has(std::string_view name) const
{
    for (const GivenOption& option : options)
        if (option.name == name) return true;
    return false;
}

// The last spelling counts as the long one, so the order within shape.names matters.
std::string_view LongName(const OptionShape& shape)
{
    const std::vector<std::string_view> names = Spellings(shape);
    return names.empty() ? std::string_view() : names.back();
}

std::optional<CommandLine> ReadCommandLine(int argc, const char* const* argv, const std::vector<OptionShape>& shapes,
                                           std::string& problem)
{
    problem = InlineValueProblem(argc, argv, shapes);
    if (!problem.empty()) return std::nullopt;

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
        // CLI11 throws when a name is added twice, and this loop runs outside the try block below.
        if (ShapeSpelt(LongName(shape), shapes) != &shape) continue;  // shared by several modes: added once
        CLI::Option* option = shape.needs ? app.add_option(shape.names)->expected(1)
                                          : app.add_flag(shape.names)->disable_flag_override();
        option->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
        knownOptions.push_back({option, std::string(LongName(shape)), shape.needs != nullptr});
    }
    CommandLine line;
    app.add_option("operands", line.operands)->expected(0, -1);

    try {
        // ArgumentMismatch derives from ParseError, so its handler has to come first.
        app.parse(argc, argv);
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
    // An option appears here once for each time it was given: "-o a --legal -o b" gives "--output"
    // with result 0, "--legal", then "--output" with result 1.
    for (const CLI::Option* option : app.parse_order()) {
        for (const Known& known : knownOptions) {
            if (known.option != option) continue;
            const size_t index = seen[option]++;
            const std::vector<std::string>& results = option->results();
            line.options.push_back(
                {known.longName, known.takesValue && index < results.size() ? results[index] : std::string()});
        }
    }
    // An unknown option does not fail the read: the first one is recorded and the caller has to
    // look at it.
    for (const std::string& extra : app.remaining())
        if (extra != "--") {
            line.unknownOption = extra;
            break;
        }
    return line;
}

std::string DecimalSymbolProblem(char c)
{
    if (c >= '0' && c <= '9') return "a digit";
    if (c == '+' || c == '-') return "a sign";
    if (c == 'e' || c == 'E') return "the exponent mark";
    if (c == ' ') return "a blank";
    if (c == '\t') return "a tab";
    if (c == '"') return "a quote";
    // Without the cast, bytes from 0x80 up would be negative where char is signed and would count
    // as control characters.
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return "a control character";
    return {};
}

std::string TakeDecimalSymbol(const std::string& value, ConversionSettings& settings)
{
    // The size is in bytes, so a symbol that UTF-8 writes in two bytes is refused.
    if (value.size() != 1) return "--decimal-symbol takes exactly one character";
    if (const std::string problem = DecimalSymbolProblem(value[0]); !problem.empty())
        return "--decimal-symbol cannot be " + problem + ": amounts could not be read or written with it";
    settings.decimalSymbol = value[0];
    settings.decimalSymbolGiven = true;
    return {};
}

std::string TakeLegal(const std::string&, ConversionSettings& settings)
{
    // Existing options are kept, so a roundUp or triangulate set earlier survives.
    if (!settings.legal) settings.legal = LegalOptions{};
    return {};
}

std::string TakeRoundUp(const std::string&, ConversionSettings& settings)
{
    if (!settings.legal) settings.legal = LegalOptions{};
    settings.legal->roundUp = true;
    return {};
}

std::string TakeTriangulate(const std::string& value, ConversionSettings& settings)
{
    int decimals = 0;
    // The tests run left to right, so stoi sees only one to four digits and cannot throw. "0003"
    // is read as 3; "9999" is read and then fails the upper bound.
    if (value.empty() || value.size() > 4 || value.find_first_not_of("0123456789") != std::string::npos ||
        (decimals = std::stoi(value)) < kMinTriangulation || decimals > kMaxTriangulation)
        return "--triangulate takes a number of decimals from 3 to 1000";
    if (!settings.legal) settings.legal = LegalOptions{};
    settings.legal->triangulate = decimals;
    return {};
}

} // namespace ambimint
