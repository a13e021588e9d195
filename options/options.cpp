/*
 * Reads named options into a CommandLine and holds the setters that several modes share.
 * ReadNamedOptions finds the shape of each name and checks only whether a value is there; what the
 * value means is left to the Take functions, which the rule tables call later. These write into
 * the settings only after the value has passed, and return an empty text on success. The three
 * setters of the exact route add to one LegalOptions, so their order does not matter.
 */
#include "options.h"

#include "core/parse.h"
#include "core/rates.h"

namespace ambimint {
namespace {

// Every spelling of a shape: "-o,--output" -> {"-o", "--output"}.
std::vector<std::string_view> Spellings(const OptionShape& shape)
{
    // The views point into shape.names, so they are valid only as long as the shape is.
    std::vector<std::string_view> names;
    std::string_view rest = shape.names;
    while (!rest.empty()) {
        const size_t comma = rest.find(',');
        // Without a comma the count is npos, and substr then takes all that is left.
        names.push_back(rest.substr(0, comma));
        if (comma == std::string_view::npos) break;
        rest.remove_prefix(comma + 1);
    }
    return names;
}

}  // namespace

const OptionShape* ShapeSpelt(std::string_view spelling, const std::vector<OptionShape>& shapes)
{
    // The result points into `shapes`: adding to that vector afterwards can leave it dangling.
    // Where two shapes share a spelling, the first wins.
    for (const OptionShape& shape : shapes)
        for (const std::string_view name : Spellings(shape))
            if (name == spelling) return &shape;
    return nullptr;
}

bool CommandLine::Has(std::string_view name) const
{
    for (const GivenOption& option : options)
        if (option.name == name) return true;
    return false;
}

std::string_view LongName(const OptionShape& shape)
{
    const std::vector<std::string_view> names = Spellings(shape);
    return names.empty() ? std::string_view() : names.back();
}

std::optional<CommandLine> ReadNamedOptions(const std::vector<NamedOption>& named,
                                            const std::vector<OptionShape>& shapes, std::string& problem)
{
    CommandLine line;
    for (const NamedOption& option : named) {
        const std::string name = "--" + option.name;
        const OptionShape* shape = ShapeSpelt(name, shapes);
        // Only the last spelling of a shape counts here. With the dashes put in front, the name
        // "o" becomes "--o" and is unknown, though "-o" is a spelling.
        if (!shape || LongName(*shape) != name) {
            // As the command line's reader: the mode names the first unknown one.
            if (line.unknownOption.empty()) line.unknownOption = name;
            continue;
        }
        // What counts is whether a value is present, not whether it is empty: a flag given "" is
        // refused, while "--output" given "" passes here and is left to its rule.
        if (!shape->needs && option.value) {
            problem = name + " takes no value";
            return std::nullopt;
        }
        if (shape->needs && !option.value) {
            problem = name + " needs " + shape->needs;
            return std::nullopt;
        }
        line.options.push_back({name, option.value.value_or(std::string())});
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
    // The cast matters where char is signed: bytes from 0x80 up would be negative and pass for
    // control characters.
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return "a control character";
    return {};
}

std::string TakeDecimalSymbol(const std::string& value, ConversionSettings& settings)
{
    // Counts bytes, not characters: a euro sign in UTF-8 has three and is refused.
    if (value.size() != 1) return "--decimal-symbol takes exactly one character";
    if (const std::string problem = DecimalSymbolProblem(value[0]); !problem.empty())
        return "--decimal-symbol cannot be " + problem + ": amounts could not be read or written with it";
    settings.decimalSymbol = value[0];
    settings.decimalSymbolGiven = true;
    return {};
}

std::string TakeLegal(const std::string&, ConversionSettings& settings)
{
    // Existing options are left alone, so --legal after --round-up does not reset the rounding.
    // --round-up and --triangulate switch the exact route on in the same way.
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
    const std::optional<int> decimals = ReadBoundedInt(value, kMinTriangulation, kMaxTriangulation);
    if (!decimals)
        return "--triangulate takes a number of decimals from " + std::to_string(kMinTriangulation) + " to " +
               std::to_string(kMaxTriangulation);
    if (!settings.legal) settings.legal = LegalOptions{};
    settings.legal->triangulate = *decimals;
    return {};
}

const char* ThreadsNeeds()
{
    // OptionShape keeps the bare pointer, so the string has to outlive every table; a local one
    // would leave it dangling.
    static const std::string needs = "a number from 1 to " + std::to_string(kMaxThreads);
    return needs.c_str();
}

std::string TakeThreads(const std::string& value, ThreadSettings& settings)
{
    const std::optional<int> threads = ReadBoundedInt(value, 1, kMaxThreads);
    if (!threads) return std::string("--threads needs ") + ThreadsNeeds();
    settings.threads = *threads;
    return {};
}

std::optional<std::vector<int>> ReadTargets(std::string_view list, std::string& unknown)
{
    std::vector<int> targets;
    for (;;) {
        const size_t comma = list.find(',');
        std::string_view name = list.substr(0, comma);
        while (!name.empty() && name.front() == ' ') name.remove_prefix(1);
        while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
        // An empty entry, as in "EUR,,DEM" or after a last comma, is looked up like any other and
        // reported with an empty name.
        const std::optional<int> target = FindRate(name);
        if (!target) {
            unknown = std::string(name);
            return std::nullopt;
        }
        // Repeats are kept: "EUR,EUR" gives two targets.
        targets.push_back(*target);
        if (comma == std::string_view::npos) return targets;
        list.remove_prefix(comma + 1);
    }
}

}  // namespace ambimint
