// ambimint-convert: the converter's core on the command line, for one
// amount or for a whole ledger on standard input.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>
#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

#include "batch/batch.h"
#include "cli/command_line.h"
#include "cli/csv_command.h"
#include "cli/platform.h"
#include "cli/table.h"
#include "core/calculate.h"
#include "core/currency.h"
#include "core/errors.h"
#include "core/float80.h"
#include "core/locale.h"
#include "core/messages.h"
#include "core/parse.h"
#include "core/rates.h"
#include "options/options.h"

namespace {

using namespace ambimint;

// These five equal the kCsvExit numbers of csv_command.h, because main returns values of either
// set and the help text describes them as one list. A changed number has to change in all three
// places.
constexpr int kExitConverted = 0;
constexpr int kExitSomeFailed = 1;
constexpr int kExitUsage = 2;
constexpr int kExitOutputFailed = 3;
constexpr int kExitInputFailed = 4;

#ifdef _WIN32
// A macro and not a constant, since kHelp sets it between string literals, and the compiler joins
// only literals. The semicolon belongs to the sentence in the help text.
#define AMBIMINT_LOCALE_SOURCE "from the Windows regional setting;"
#else
#define AMBIMINT_LOCALE_SOURCE "from LC_ALL, LC_NUMERIC or LANG;"
#endif

// One literal joined from many pieces, so each printed line needs its own \n. It is written with
// fputs, not printf, so a percent sign in it would need no doubling. The text repeats by hand what
// code decides elsewhere, such as the exit statuses and the 24 batch texts, and has to be changed
// along with it.
const char kHelp[] =
    "Usage: ambimint-convert [OPTIONS] AMOUNT CURRENCY\n"
    "       ambimint-convert [OPTIONS] --batch [--threads N] < INPUT > OUTPUT\n"
    "       ambimint-convert [--decimal-symbol C] --rates\n"
    "       ambimint-convert --csv --amount COLUMN (--currency COLUMN | --from CURRENCY |\n"
    "                        --loose-amounts [--default-currency CURRENCY])\n"
    "                        --to CURRENCY[,CURRENCY...] [OPTIONS] [FILE]\n"
    "       ambimint-convert --csv --propose [--encoding E] [--delimiter C]\n"
    "                        [--header-line N] [--to LIST] [FILE]\n"
    "\n"
    "Converts an amount between the euro and the currencies it replaced, at the\n"
    "fixed rates, in 80-bit arithmetic as the window does, or with --legal in\n"
    "exact decimal arithmetic as the euro regulations define it: each currency at\n"
    "15 significant digits and rounded to its customary decimals.\n"
    "\n"
    "CURRENCY is one of Euro (or EUR), ATS, BEF, DEM, ESP, FIM, FRF, IEP, ITL,\n"
    "LUF, NLG, PTE, or one of the ten the euro replaced later: GRD, SIT, CYP,\n"
    "MTL, SKK, EEK, LVL, LTL, HRK, BGN; in any case. AMOUNT is read as the window\n"
    "reads it: optional spaces, a sign, digits with the decimal symbol, an\n"
    "exponent such as e-3; no thousands separators. An AMOUNT is never taken for\n"
    "an option, however it starts (-.5). The table shows the window's twelve\n"
    "rows unless --to names others.\n"
    "\n"
    "Options:\n"
    "  --decimal-symbol C  read and write numbers with the one character C\n"
    "                      (default: the decimal symbol of the user's locale,\n"
    "                      " AMBIMINT_LOCALE_SOURCE
    " \".\" if none); not a\n"
    "                      digit, a sign, e, E, a blank, a tab or a quote\n"
    "  --to LIST           the table's rows: codes separated by commas, in the\n"
    "                      order given, e.g. --to EUR,BGN,DEM (blanks around a\n"
    "                      code are ignored)\n"
    "  --legal             exact decimal arithmetic: national -> euro is the\n"
    "                      amount divided by the rate, euro -> national the\n"
    "                      amount times the rate, national -> national through\n"
    "                      the exact euro amount; texts rounded half away from\n"
    "                      zero from the exact result; LUF computed, not copied\n"
    "  --triangulate N     (implies --legal; N from 3 to 1000) between two\n"
    "                      national currencies, round the euro amount to N\n"
    "                      decimals first, half away from zero\n"
    "  --round-up          (implies --legal) rounded texts away from zero whenever\n"
    "                      anything is left beyond their decimals\n"
    "  --rates             list every currency: code, name, rate, the date it\n"
    "                      took effect, the regulation, decimals and the two\n"
    "                      Float80 multipliers in hexadecimal\n"
    "  --batch             read lines CURRENCY<TAB>AMOUNT from standard input;\n"
    "                      write for each one line of 24 tab-separated texts:\n"
    "                      value and rounded text of Euro, ATS, BEF, DEM, ESP,\n"
    "                      FIM, FRF, IEP, ITL, LUF, NLG, PTE in that order.\n"
    "                      AMOUNT is the rest of the line after the first tab;\n"
    "                      a trailing carriage return is dropped. A line that\n"
    "                      cannot be converted gives ERROR<TAB>message, e.g.\n"
    "                      \"ERROR\tNot a valid value.\" or\n"
    "                      \"ERROR\tFloating point overflow.\"; lines over 1 MiB\n"
    "                      are refused. The failed line numbers go to standard\n"
    "                      error. A UTF-8 byte-order mark at the start is\n"
    "                      skipped.\n"
    "  --threads N         convert --batch or --csv on N threads, N from 1 to 256\n"
    "                      (default: the cores available); the output is the\n"
    "                      same for every N\n"
    "  --csv               convert a CSV ledger (FILE, or standard input when FILE\n"
    "                      is absent or \"-\"): every record comes out byte for\n"
    "                      byte as it was, with new fields added before its line\n"
    "                      ending: for each --to currency X, <A>_X (rounded text)\n"
    "                      and/or <A>_X_value (15 digits), then <A>_error, where\n"
    "                      <A> is the amount column's header. The error field is\n"
    "                      empty, or \"Not a valid value.\", \"Floating point\n"
    "                      overflow.\", \"Unknown currency; ...\", a missing\n"
    "                      field or a field over 1 MiB. An empty amount gives\n"
    "                      empty fields; blank lines stay as they are. The\n"
    "                      failed record numbers (from 1 after the header) and\n"
    "                      their input lines go to standard error.\n"
    "  Options of --csv:\n"
    "  --amount COLUMN     the column of the amounts (required); COLUMN is a\n"
    "                      header name (exact, then in any case, then with the\n"
    "                      blanks around it ignored; a name two columns share\n"
    "                      must be given by number) or a 1-based number\n"
    "  --currency COLUMN   the column naming each record's currency, or\n"
    "  --from CURRENCY     one currency for every record (exactly one of the two,\n"
    "                      or neither with --loose-amounts: then the symbol or\n"
    "                      code in each amount names its currency)\n"
    "  --default-currency CURRENCY  the currency of a record whose currency cell\n"
    "                      is empty or whose amount names none (else such a\n"
    "                      record fails); not with --from\n"
    "  --to CURRENCY[,CURRENCY...]  the currencies to add, in that order (required)\n"
    "  --texts rounded|value|both   which texts to add (default: rounded)\n"
    "  --legal, --triangulate N, --round-up  the exact route, as above\n"
    "  --delimiter C       field separator (default \",\", or the one an Excel first\n"
    "                      line sep=C names: that line passes through and is not\n"
    "                      the header), any one character; \"\\t\" or \"tab\" for tabs\n"
    "  --thousands-separator C  any one character (U+202F, U+00A0, ', ...),\n"
    "                      accepted between groups of three integer digits:\n"
    "                      1.234.567,89 with --thousands-separator . and\n"
    "                      --decimal-symbol , (1.23.4 is not a valid value,\n"
    "                      nor is a grouped number with an exponent: 1.234E+06).\n"
    "                      Without it, amounts such as 1.500 in a currency\n"
    "                      without decimals (ITL, ESP, BEF, LUF, PTE) convert as\n"
    "                      1.5, and standard error counts them and names the\n"
    "                      options that read them as thousands\n"
    "  --encoding E        utf-8 (default), utf-16 (also found by its byte-order\n"
    "                      mark), utf-16le, utf-16be, windows-1252, iso-8859-1,\n"
    "                      iso-8859-15, cp850, cp437 (DOS), windows-1250,\n"
    "                      iso-8859-2, windows-1251, windows-1253, iso-8859-7,\n"
    "                      windows-1257, iso-8859-13 or mac-roman\n"
    "  --header-line N     the header is line N; the lines before pass through\n"
    "                      (an input of fewer lines is a usage error)\n"
    "  --loose-amounts     amounts as displayed: DM 100,00  100 FF  (100,00)  100,00-\n"
    "                      '1234,56  =\"1.234,56\"  and \"-\" for zero; the symbols\n"
    "                      are in the README; with --thousands-separator \"'\"\n"
    "                      U+2019 groups too\n"
    "  --no-header         the first record is data; COLUMN is then a number\n"
    "  -o FILE, --output FILE  write there instead of standard output; FILE is\n"
    "                      replaced only when the run completes (not the input),\n"
    "                      keeping its mode and, where allowed, its owner;\n"
    "                      a device, a FIFO, a socket or /dev/stdout is written\n"
    "                      in place, and a link that another user put in a\n"
    "                      shared sticky folder is not followed; a FILE ending\n"
    "                      in \"/\" is refused\n"
    "  --propose           convert nothing: print the options proposed for FILE as\n"
    "                      one command line (encoding, delimiter, header line,\n"
    "                      decimal symbol, thousands separator, --loose-amounts,\n"
    "                      the columns, the source currency, --to EUR), then its\n"
    "                      first records in the chosen columns. The encoding is\n"
    "                      judged on every byte, the rest on the first 64 KiB;\n"
    "                      --encoding, --delimiter, --header-line and --to are\n"
    "                      kept as given. What is left to choose (a currency\n"
    "                      that nothing names) is said on standard error, with\n"
    "                      status 1\n"
    "  --progress          a progress line on standard error (the default when\n"
    "                      standard error is a terminal and FILE a regular file)\n"
    "  --help              show this text\n"
    "  --version           show the name and version\n"
    "\n"
    "The options of the exact route and --decimal-symbol work in every mode; a\n"
    "value is always its option's (\"-o --help\" writes a file called --help).\n"
    "\n"
    "Exit status: 0 all converted, 1 some amount, line or record failed, 2 usage\n"
    "error, 3 output could not be written, 4 input could not be read (the lines\n"
    "read before the error are answered; --csv writes up to the last whole\n"
    "record and names the line it stopped at).\n";

// AMBIMINT_VERSION must expand to a string literal, as it is joined to its neighbours at compile
// time.
const char kVersion[] = "ambimint-convert (Ambimint) " AMBIMINT_VERSION
                        "\n"
                        "Copyright 2026 The Ambimint Project. License: Expat (ambimint.txt).\n";

// Writes a fixed text, the help or the version, and returns the status for main to pass on. Output
// that fails gives status 3, so a script that sends the text to a full disk does not see success.
int PrintHelp(const char* text = kHelp)
{
    const bool closed = StandardDescriptorWasClosed(1);
    // No call has failed at this point, so errno is set by hand to give the message below its
    // reason.
    if (closed) errno = EBADF;
    // `closed` stands first so that nothing is written in that case. The flush is part of the test
    // because fputs may only fill the buffer, and an error in writing it out would otherwise come
    // after the status was chosen.
    if (closed || std::fputs(text, stdout) == EOF || std::fflush(stdout) != 0) {
        std::fprintf(stderr, "ambimint-convert: cannot write the help text: %s\n", std::strerror(errno));
        return kExitOutputFailed;
    }
    return kExitConverted;
}

// Standard output flushed; on failure the reason is on standard error.
bool FinishOutput()
{
    // A closed output took /dev/null at start: not a place that was asked for.
    if (StandardDescriptorWasClosed(1))
        errno = EBADF;
    else if (std::fflush(stdout) == 0 && !std::ferror(stdout))
        return true;
    // errno can still be 0 here, as when ferror reports a write that failed earlier, and the
    // message would then name no error at all; EIO takes its place.
    std::fprintf(stderr, "ambimint-convert: cannot write the output: %s\n", std::strerror(errno != 0 ? errno : EIO));
    return false;
}

// The problem is passed as an argument and not as the format, so a percent sign the user typed in
// an option or a currency is printed as it is.
int Usage(const std::string& problem)
{
    std::fprintf(stderr, "ambimint-convert: %s\nTry 'ambimint-convert --help'.\n", problem.c_str());
    return kExitUsage;
}

// An unknown currency is a usage error with status 2, while an amount that cannot be read is a
// failed conversion with status 1; both return before a line of the table is printed. An overflow
// is handled differently: the table comes out first, then the message and status 1.
int ConvertOne(std::string_view amountText, std::string_view currency, const std::vector<int>& targets,
               std::optional<LegalOptions> legal, char symbol)
{
    const std::optional<int> source = FindRate(currency);
    if (!source) return Usage("unknown currency '" + std::string(currency) + "'");
    const TableResult table = ConvertTable(amountText, *source, targets, legal, symbol);
    if (table.invalid) {
        std::fprintf(stderr, "ambimint-convert: %s\n", std::string(kInvalidValueText).c_str());
        return kExitSomeFailed;
    }

    // Cleared so that FinishOutput, which reads errno after the printing, does not name the reason
    // of some earlier call.
    errno = 0;
    // Starts at the length of the heading, so the column is not narrower than its title: values of
    // 3, 9 and 12 bytes give 12, and values of up to 5 give 5.
    size_t valueWidth = 5;  // "Value"
    for (const TableRow& row : table.rows) valueWidth = std::max(valueWidth, row.value.size());
    // The * takes its width from an int argument, hence the cast from size_t. The minus sign puts
    // the padding on the right; the last column is not padded.
    std::printf("%-8s  %-*s  %s\n", "Currency", static_cast<int>(valueWidth), "Value", "Rounded");
    // %s needs a text ended by a null, so the code is copied into a string, which lives until
    // printf returns.
    for (const TableRow& row : table.rows)
        std::printf("%-8s  %-*s  %s\n", std::string(row.code).c_str(), static_cast<int>(valueWidth), row.value.c_str(),
                    row.rounded.c_str());
    // Tested before the overflow, so that a table which could not be written gives status 3 and
    // not 1.
    if (!FinishOutput()) return kExitOutputFailed;
    if (table.overflow) {
        // The exception is built for its text alone; nothing is thrown.
        std::fprintf(stderr, "ambimint-convert: %s\n", ReportText(EOverflow().what()).c_str());
        return kExitSomeFailed;
    }
    return kExitConverted;
}

// The table of one amount.
struct TableSettings : ConversionSettings {
    // Stays empty when no --to was given, the case for which the help text promises the window's
    // twelve rows.
    std::vector<int> targets;
};

// --batch.
struct BatchSettings : ConversionSettings, ThreadSettings {};

// --rates.
struct RatesSettings : ConversionSettings {};

// The options that choose the mode; every mode's table adds its own.
const std::vector<OptionShape> kModeSwitches = {
    {"-h,--help", nullptr}, {"--version", nullptr}, {"--csv", nullptr}, {"--batch", nullptr}, {"--rates", nullptr}};

// The list is built on the first call and kept for the life of the program. main takes the option
// shapes from it and RunTableMode applies its rules, so what the reader recognises and what the
// mode acts on come from one place.
const std::vector<OptionRule<TableSettings>>& TableRules()
{
    static const std::vector<OptionRule<TableSettings>> rules = [] {
        // A rule pairs an option's shape with the function that stores its value. That function
        // returns an empty string on success and otherwise the problem, which ends up in Usage.
        std::vector<OptionRule<TableSettings>> r = {
            {{"--to", "a list of currencies"},
             [](const std::string& v, TableSettings& s) {
                 std::string bad;
                 const std::optional<std::vector<int>> list = ReadTargets(v, bad);
                 if (!list) return "unknown currency '" + bad + "' in --to";
                 // Appended and not assigned, so a further call adds its rows after the earlier
                 // ones: EUR and then DEM,ATS gives EUR, DEM, ATS.
                 s.targets.insert(s.targets.end(), list->begin(), list->end());
                 return std::string();
             }},
        };
        // The shared rules are templates, made here for this mode's settings type. TableSettings
        // has the fields they need from ConversionSettings.
        for (auto& rule : DecimalSymbolRule<TableSettings>()) r.push_back(rule);
        for (auto& rule : ExactRouteRules<TableSettings>()) r.push_back(rule);
        return r;
    }();
    return rules;
}

// Lists --to although this mode has no use for it. The reader knows the option from the other
// modes, and a rule of its own lets the refusal say why.
const std::vector<OptionRule<BatchSettings>>& BatchRules()
{
    static const std::vector<OptionRule<BatchSettings>> rules = [] {
        std::vector<OptionRule<BatchSettings>> r = {
            {{"--to", "a list of currencies"},
             [](const std::string&, BatchSettings&) {
                 // The value is not looked at, so even a valid list is refused.
                 return std::string("--batch writes the 24 texts and takes no --to");
             }},
        };
        // BatchSettings inherits ThreadSettings for this rule. The table of one amount has no such
        // rule, as it has no lines to share out.
        for (auto& rule : ThreadsRule<BatchSettings>()) r.push_back(rule);
        for (auto& rule : DecimalSymbolRule<BatchSettings>()) r.push_back(rule);
        for (auto& rule : ExactRouteRules<BatchSettings>()) r.push_back(rule);
        return r;
    }();
    return rules;
}

// The decimal symbol is the one setting that RunRatesMode passes on to RatesListing, so its rule
// is the only one here.
const std::vector<OptionRule<RatesSettings>>& RatesRules()
{
    static const std::vector<OptionRule<RatesSettings>> rules = DecimalSymbolRule<RatesSettings>();
    return rules;
}

// main has acted on these switches before a mode runs. Their names are handed to each mode with
// the line, so that its own rules need not list them. They come from kModeSwitches, so a switch
// added there is covered without a change here.
std::vector<std::string_view> SwitchNames()
{
    std::vector<std::string_view> names;
    for (const OptionShape& shape : kModeSwitches) names.push_back(LongName(shape));
    return names;
}

// The checks go from the command line to the input and then the output, and RunBatch starts only
// when all have passed. The first that fails decides the status: 2, then 4, then 3.
int RunBatchMode(const CommandLine& line, bool inputClosed)
{
    BatchSettings settings;
    // The locale's symbol goes in first, so that --decimal-symbol can replace it in ApplyOptions.
    // The other two modes in this namespace keep the same order.
    settings.decimalSymbol = DecimalSymbol();
    if (const std::string problem = ApplyOptions(line, BatchRules(), SwitchNames(), "--batch", settings);
        !problem.empty())
        return Usage(problem);
    // Refused and not ignored: with "--batch 100 DEM" the program would otherwise sit waiting for
    // standard input while the user expects a table.
    if (!line.operands.empty()) return Usage("--batch reads standard input and takes no AMOUNT");
    if (inputClosed) {
        std::fprintf(stderr, "ambimint-convert: cannot read the input: %s\n", std::strerror(EBADF));
        return kExitInputFailed;
    }
    // Without this test a run with its output closed would convert the whole input into the null
    // device and return success.
    if (StandardDescriptorWasClosed(1)) {
        std::fprintf(stderr, "ambimint-convert: cannot write the output: %s\n", std::strerror(EBADF));
        return kExitOutputFailed;
    }
    // A thread count of 0 stands for no --threads; the number of cores is then used, but not more
    // than kMaxThreads.
    const BatchSummary summary = RunBatch(
        stdin, stdout, settings.decimalSymbol,
        settings.threads > 0 ? settings.threads : std::min(AvailableCores(), kMaxThreads), settings.legal);
    // Returns before the failed lines are described. The error number comes from the summary,
    // because errno may have been changed by later calls.
    if (summary.outputFailed) {
        std::fprintf(stderr, "ambimint-convert: cannot write the output: %s\n", std::strerror(summary.outputError));
        return kExitOutputFailed;
    }
    // Printed before the input error is looked at, since the lines read up to that error were
    // answered and their failures still count.
    if (summary.failed > 0) std::fprintf(stderr, "ambimint-convert: %s\n", DescribeFailures(summary).c_str());
    // Outranks the status for failed lines: a run with 3 failed lines whose input then breaks off
    // prints both messages and returns 4, not 1.
    if (summary.inputFailed) {
        std::fprintf(stderr, "ambimint-convert: cannot read the input: %s\n", std::strerror(summary.inputError));
        return kExitInputFailed;
    }
    return summary.failed > 0 ? kExitSomeFailed : kExitConverted;
}

int RunRatesMode(const CommandLine& line)
{
    RatesSettings settings;
    settings.decimalSymbol = DecimalSymbol();
    if (const std::string problem = ApplyOptions(line, RatesRules(), SwitchNames(), "--rates", settings);
        !problem.empty())
        return Usage(problem);
    if (!line.operands.empty()) return Usage("--rates takes no AMOUNT and no --batch");
    errno = 0;
    // The result of fputs need not be tested here: a failed write leaves its mark on the stream,
    // and FinishOutput asks for it with ferror.
    std::fputs(RatesListing(settings.decimalSymbol).c_str(), stdout);
    return FinishOutput() ? kExitConverted : kExitOutputFailed;
}

// The mode taken when no switch names another.
int RunTableMode(const CommandLine& line)
{
    TableSettings settings;
    settings.decimalSymbol = DecimalSymbol();
    // The other modes pass their switch in this place; this one has none, so it is described in
    // words.
    if (const std::string problem = ApplyOptions(line, TableRules(), SwitchNames(), "a single conversion", settings);
        !problem.empty())
        return Usage(problem);
    // A command line with no arguments ends here too, with 0 operands. So does one with a third
    // operand, which is refused and not dropped.
    if (line.operands.size() != 2) return Usage("expected AMOUNT CURRENCY, or --batch");
    return ConvertOne(line.operands[0], line.operands[1], settings.targets, settings.legal, settings.decimalSymbol);
}

}  // namespace

// Sets up the process, reads the command line once for all modes and hands it to the mode chosen.
// The set-up steps come before the reading because the reading already depends on them, and each
// path returns its status as the exit status of the program.
int main(int argc, char** argv)
{
    // Before anything opens a file that could take the number of one.
    OpenClosedStandardDescriptors();
    const bool inputClosed = StandardInputClosed();
    PrepareStandardStreams();
    EstablishFloatEnvironment();
    // Has to come before the first DecimalSymbol() below. That symbol decides whether an argument
    // such as -,5 is an amount or an option, and it is the default of each mode.
    ReadLocaleSymbols();

    // The mode is not known until the line has been read, yet the reader must know which options
    // take a value. It therefore gets the shapes of all modes together; whether an option fits the
    // chosen mode is settled later by that mode's rules.
    std::vector<OptionShape> shapes = kModeSwitches;
    AddShapes(TableRules(), shapes);
    AddShapes(BatchRules(), shapes);
    AddShapes(RatesRules(), shapes);
    AddCsvOptionShapes(shapes);
    std::string problem;
    const std::optional<CommandLine> line = ReadCommandLine(argc, argv, shapes, DecimalSymbol(), problem);
    if (!line) return Usage(problem);
    // Stands before the checks below, so --help answers even beside an unknown option or two modes
    // that exclude each other. Given both, --help wins over --version.
    if (line->Has("--help")) return PrintHelp();
    if (line->Has("--version")) return PrintHelp(kVersion);

    const bool csv = line->Has("--csv"), batch = line->Has("--batch"), rates = line->Has("--rates");
    if (csv && batch) return Usage("--csv and --batch cannot be combined");
    if (csv && rates) return Usage("--csv and --rates cannot be combined");
    // Leaves before the test for unknown options, so with --csv such an option travels on inside
    // the line and is not reported here.
    if (csv) return RunCsvCommand(*line, SwitchNames(), DecimalSymbol());
    if (!line->unknownOption.empty()) return Usage("unknown option '" + line->unknownOption + "'");
    // Uses the same words as RunRatesMode, where they answer an operand too many; here they answer
    // a second switch.
    if (rates && batch) return Usage("--rates takes no AMOUNT and no --batch");
    // At most one of --rates and --batch is still set here, so these two tests could stand in
    // either order. With neither, the line is read as one amount and its currency.
    if (rates) return RunRatesMode(*line);
    if (batch) return RunBatchMode(*line, inputClosed);
    return RunTableMode(*line);
}
