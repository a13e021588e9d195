/*
 * Holds one table of rules for the ledger conversion's options and the checks on how they combine.
 * The table serves twice: AddCsvOptionShapes hands its shapes to whoever reads the arguments, and
 * ParseCsvOptions later runs its setters on the options that were read. A setter judges its own
 * value alone and writes it to the CsvOptions; whatever depends on two options waits until all
 * setters have run. A problem travels back as a text, and an empty text means success.
 */
#include "csv_options.h"

#include "core/parse.h"
#include "core/rates.h"

namespace ambimint {
namespace {

constexpr int kMaxHeaderLine = 999999;

using CsvRule = OptionRule<CsvOptions>;

// The options of --csv. A new one goes here, with its line in the help text.
const std::vector<CsvRule>& CsvRules()
{
    // Built on the first call and kept for the life of the process, so the returned reference
    // stays valid and later calls cost nothing.
    static const std::vector<CsvRule> rules = [] {
        std::vector<CsvRule> r = {
            {{"--amount", "a COLUMN"},
             [](const std::string& v, CsvOptions& c) {
                 c.ledger.amountColumn = v;
                 c.amountGiven = true;
                 return std::string();
             }},
            {{"--currency", "a COLUMN"},
             [](const std::string& v, CsvOptions& c) {
                 c.ledger.currencyColumn = v;
                 return std::string();
             }},
            {{"--from", "a CURRENCY"},
             [](const std::string& v, CsvOptions& c) {
                 // FindRate gives an index, not a code; ParseCsvOptions tells from its being 0 or
                 // more that the option was given.
                 const std::optional<int> from = FindRate(v);
                 if (!from) return "--from: unknown currency '" + v + "'";
                 c.ledger.fromCurrency = *from;
                 return std::string();
             }},
            {{"--default-currency", "a CURRENCY"},
             [](const std::string& v, CsvOptions& c) {
                 const std::optional<int> currency = FindRate(v);
                 if (!currency) return "--default-currency: unknown currency '" + v + "'";
                 c.ledger.defaultCurrency = *currency;
                 return std::string();
             }},
            {{"--to", "CURRENCY[,CURRENCY...]"},
             [](const std::string& v, CsvOptions& c) {
                 std::string unknown;
                 // `unknown` holds the one entry that failed, so the message for "EUR,XXX" names
                 // XXX and not the whole list.
                 const std::optional<std::vector<int>> targets = ReadTargets(v, unknown);
                 if (!targets) return "--to: unknown currency '" + unknown + "'";
                 c.ledger.targets = *targets;
                 return std::string();
             }},
            {{"--texts", "rounded, value or both"},
             [](const std::string& v, CsvOptions& c) {
                 if (v == "rounded")
                     c.ledger.texts = LedgerTexts::Rounded;
                 else if (v == "value")
                     c.ledger.texts = LedgerTexts::Value;
                 else if (v == "both")
                     c.ledger.texts = LedgerTexts::Both;
                 else
                     return "--texts takes rounded, value or both, not '" + v + "'";
                 return std::string();
             }},
            {{"--delimiter", "a character"},
             [](const std::string& v, CsvOptions& c) {
                 // A tab may be spelt as the word tab or as a backslash and a t. Both are longer
                 // than one character, so they have to be replaced before the test below.
                 const std::string d = v == "\\t" || v == "tab" ? std::string("\t") : v;
                 // A quote or a line break already has a meaning in the records, so as a delimiter
                 // it would make fields ambiguous.
                 if (!IsOneCharacter(d) || d == "\"" || d == "\r" || d == "\n")
                     return std::string("--delimiter takes one character other than a quote or a line break");
                 c.ledger.delimiter = d;
                 c.ledger.delimiterGiven = true;
                 return std::string();
             }},
            {{"--thousands-separator", "a character"},
             [](const std::string& v, CsvOptions& c) {
                 // An empty value is treated as '0' and so fails the digit test. Of a character of
                 // several bytes only the first is looked at, which is enough: in UTF-8 it is
                 // never an ASCII digit, sign or letter.
                 const char t = v.empty() ? '0' : v[0];
                 if (!IsOneCharacter(v) || (t >= '0' && t <= '9') || t == '+' || t == '-' || t == 'e' || t == 'E')
                     return std::string(
                         "--thousands-separator takes one character other than a digit, a sign or an exponent mark");
                 c.ledger.thousandsSeparator = v;
                 return std::string();
             }},
            {{"--encoding", "an ENCODING"},
             [](const std::string& v, CsvOptions& c) {
                 const std::optional<Encoding> encoding = EncodingNamed(v);
                 if (!encoding)
                     return "--encoding takes utf-8, utf-16, utf-16le, utf-16be, windows-1252, iso-8859-1, "
                            "iso-8859-15, cp850, cp437, windows-1250, iso-8859-2, windows-1251, windows-1253, "
                            "iso-8859-7, windows-1257, iso-8859-13 or mac-roman, not '" +
                            v + "'";
                 c.ledger.encoding = *encoding;
                 return std::string();
             }},
            {{"--header-line", "a line number"},
             [](const std::string& v, CsvOptions& c) {
                 const std::optional<int> line = ReadBoundedInt(v, 1, kMaxHeaderLine);
                 if (!line) return "--header-line takes a line number from 1 to " + std::to_string(kMaxHeaderLine);
                 c.ledger.headerLine = *line;
                 return std::string();
             }},
            {{"--loose-amounts", nullptr},
             [](const std::string&, CsvOptions& c) {
                 c.ledger.looseAmounts = true;
                 return std::string();
             }},
            {{"--no-header", nullptr},
             [](const std::string&, CsvOptions& c) {
                 c.ledger.header = false;
                 return std::string();
             }},
            {{"-o,--output", "a FILE"},
             [](const std::string& v, CsvOptions& c) {
                 // With the empty name refused, `output` is either unset or a name of at least one
                 // character.
                 if (v.empty()) return std::string("-o needs a FILE");
                 c.output = v;
                 return std::string();
             }},
            {{"--propose", nullptr},
             [](const std::string&, CsvOptions& c) {
                 c.propose = true;
                 return std::string();
             }},
            {{"--progress", nullptr},
             [](const std::string&, CsvOptions& c) {
                 c.progress = true;
                 return std::string();
             }},
        };
        // The shared rules are instantiated for CsvOptions, which derives from ThreadSettings and
        // ConversionSettings; their setters write to those bases, not to `ledger`.
        for (auto& rule : ThreadsRule<CsvOptions>()) r.push_back(rule);
        for (auto& rule : DecimalSymbolRule<CsvOptions>()) r.push_back(rule);
        for (auto& rule : ExactRouteRules<CsvOptions>()) r.push_back(rule);
        return r;
    }();
    return rules;
}

}  // namespace

std::string ParseCsvOptions(const CommandLine& line, const std::vector<std::string_view>& modeSwitches,
                            CsvOptions& command)
{
    // Comes before the setters, so an unknown option is reported ahead of a bad value in a known
    // one.
    if (!line.unknownOption.empty()) return "unknown option '" + line.unknownOption + "' for --csv";
    // Setters run in the order given, so a repeated option overrides the earlier one: after "--to
    // EUR --to DEM" only DEM is a target. On a problem `command` keeps what was set up to then and
    // should not be used.
    if (std::string problem = ApplyOptions(line, CsvRules(), modeSwitches, "--csv", command); !problem.empty())
        return problem;
    if (line.operands.size() > 1) return "--csv reads one FILE, not '" + line.operands[1] + "' as well";
    if (!line.operands.empty()) command.input = line.operands[0];
    // The setter wrote the symbol to the ConversionSettings base, while the conversion reads the
    // ledger's own field. The copy has to follow ApplyOptions and precede the comparison with the
    // thousands separator below.
    command.ledger.decimalSymbol = command.decimalSymbol;
    if (command.propose) {
        // What a proposal keeps as given; the rest is what it proposes.
        for (const GivenOption& given : line.options) {
            // Checks the names given, not the values set, so even an option repeating its default
            // is refused. With "--propose --from DEM" the message names --from. The branch returns
            // before the demands for --amount and --to, which a proposal does not have to meet.
            bool kept = given.name == "--propose";
            for (const std::string_view name : modeSwitches) kept = kept || given.name == name;
            for (const std::string_view name : {"--encoding", "--delimiter", "--header-line", "--to"})
                kept = kept || given.name == name;
            if (!kept)
                return "--propose takes FILE and, kept as given, --encoding, --delimiter, --header-line and --to, "
                       "not " +
                       given.name;
        }
        return {};
    }
    // An empty column name is refused like a missing option.
    if (!command.amountGiven || command.ledger.amountColumn.empty()) return "--csv needs --amount COLUMN";
    // A negative index means that no currency was given; the default currency below is tested the
    // same way.
    const bool fromGiven = command.ledger.fromCurrency >= 0;
    if (fromGiven && command.ledger.currencyColumn.has_value())
        return "--csv needs exactly one of --currency COLUMN and --from CURRENCY";
    // Under --loose-amounts an amount may name its own currency ("DM 1.234,56").
    if (!fromGiven && !command.ledger.currencyColumn && !command.ledger.looseAmounts)
        return "--csv needs exactly one of --currency COLUMN and --from CURRENCY";
    // The default fills in where a record names no currency, which cannot happen once --from fixes
    // it for all of them.
    if (fromGiven && command.ledger.defaultCurrency >= 0)
        return "--default-currency does not apply with --from, which gives every record's currency";
    // ReadTargets returns at least one entry when it succeeds, so an empty list means that no --to
    // was given.
    if (command.ledger.targets.empty()) return "--csv needs --to CURRENCY[,CURRENCY...]";
    // An unset separator compares unequal to any string and passes. "--thousands-separator ."
    // alone is refused because the decimal symbol is '.' by default; with "--decimal-symbol ,"
    // beside it, it passes.
    if (command.ledger.thousandsSeparator == std::string(1, command.ledger.decimalSymbol))
        return "--thousands-separator and the decimal symbol must differ";
    return {};
}

// Takes the shapes from the table ParseCsvOptions applies, so an option added there is recognised
// and applied without a second list to keep in step.
void AddCsvOptionShapes(std::vector<OptionShape>& shapes) { AddShapes(CsvRules(), shapes); }

}  // namespace ambimint
