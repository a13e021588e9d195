// The command line read by CLI11, which takes every value as its option's
// whatever it looks like and keeps the options in their order.
#include <CLI/CLI.hpp>
#include <map>

#include "options/options.h"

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

} // namespace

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
        if (ShapeSpelt(LongName(shape), shapes) != &shape) continue;  // shared by several modes: added once
        CLI::Option* option = shape.needs ? app.add_option(shape.names)->expected(1)
                                          : app.add_flag(shape.names)->disable_flag_override();
        option->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
        knownOptions.push_back({option, std::string(LongName(shape)), shape.needs != nullptr});
    }
    CommandLine line;
    app.add_option("operands", line.operands)->expected(0, -1);

    try {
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
    for (const CLI::Option* option : app.parse_order()) {
        for (const Known& known : knownOptions) {
            if (known.option != option) continue;
            const size_t index = seen[option]++;
            const std::vector<std::string>& results = option->results();
            line.options.push_back(
                {known.longName, known.takesValue && index < results.size() ? results[index] : std::string()});
        }
    }
    for (const std::string& extra : app.remaining())
        if (extra != "--") {
            line.unknownOption = extra;
            break;
        }
    return line;
}

} // namespace ambimint
