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

#include "cli/batch.h"
#include "cli/csv_command.h"
#include "cli/platform.h"
#include "core/calculate.h"
#include "core/currency.h"
#include "core/errors.h"
#include "core/float80.h"
#include "core/locale.h"
#include "core/parse.h"

namespace {

using namespace ambimint;

constexpr int kExitConverted = 0;
constexpr int kExitSomeFailed = 1;
constexpr int kExitUsage = 2;
constexpr int kExitOutputFailed = 3;

#ifdef _WIN32
#define AMBIMINT_LOCALE_SOURCE "from the Windows regional setting;"
#else
#define AMBIMINT_LOCALE_SOURCE "from LC_ALL, LC_NUMERIC or LANG;"
#endif

const char kHelp[] =
    "Usage: ambimint-convert [--decimal-symbol C] AMOUNT CURRENCY\n"
    "       ambimint-convert [--decimal-symbol C] --batch < INPUT > OUTPUT\n"
    "       ambimint-convert --csv --amount COLUMN (--currency COLUMN | --from CURRENCY)\n"
    "                        --to CURRENCY[,CURRENCY...] [OPTIONS] [FILE]\n"
    "\n"
    "Converts an amount between the euro and the eleven currencies it replaced,\n"
    "at the fixed rates, in 80-bit arithmetic: each of the twelve currencies at\n"
    "15 significant digits and rounded to its customary decimals.\n"
    "\n"
    "CURRENCY is one of Euro (or EUR), ATS, BEF, DEM, ESP, FIM, FRF, IEP, ITL,\n"
    "LUF, NLG, PTE, in any case. AMOUNT is read as the window reads it: optional\n"
    "spaces, a sign, digits with the decimal symbol, an exponent such as e-3;\n"
    "no thousands separators.\n"
    "\n"
    "Options:\n"
    "  --decimal-symbol C  read and write numbers with the one character C\n"
    "                      (default: the decimal symbol of the user's locale,\n"
    "                      " AMBIMINT_LOCALE_SOURCE " \".\" if none)\n"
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
    "                      error.\n"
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
    "                      blanks around it ignored) or a 1-based number\n"
    "  --currency COLUMN   the column naming each record's currency, or\n"
    "  --from CURRENCY     one currency for every record (exactly one of the two)\n"
    "  --to CURRENCY[,CURRENCY...]  the currencies to add, in that order (required)\n"
    "  --texts rounded|value|both   which texts to add (default: rounded)\n"
    "  --delimiter C       field separator (default \",\"); \"\\t\" or \"tab\" for tabs\n"
    "  --thousands-separator C  accepted between groups of three integer digits:\n"
    "                      1.234.567,89 with --thousands-separator . and\n"
    "                      --decimal-symbol , (1.23.4 is not a valid value)\n"
    "  --no-header         the first record is data; COLUMN is then a number\n"
    "  -o FILE, --output FILE  write there instead of standard output; FILE is\n"
    "                      replaced only when the run completes (not the input)\n"
    "  --progress          a progress line on standard error (the default when\n"
    "                      standard error is a terminal and FILE a regular file)\n"
    "  --help              show this text\n"
    "\n"
    "Exit status: 0 all converted, 1 some amount, line or record failed, 2 usage\n"
    "error, 3 output could not be written, 4 input could not be read.\n";

int Usage(const std::string& problem)
{
    std::fprintf(stderr, "ambimint-convert: %s\nTry 'ambimint-convert --help'.\n", problem.c_str());
    return kExitUsage;
}

int ConvertOne(std::string_view amountText, std::string_view currency, char symbol)
{
    const std::optional<int> source = FindCurrency(currency);
    if (!source) return Usage("unknown currency '" + std::string(currency) + "'");
    const std::optional<Float80> amount = TryParseAmount(amountText, symbol);
    if (!amount) {
        std::fprintf(stderr, "ambimint-convert: Not a valid value.\n");
        return kExitSomeFailed;
    }
    LabelTexts labels;
    CalculateLabels(*amount, *source, symbol, labels);

    size_t valueWidth = 5;  // "Value"
    for (int i = 0; i < labels.written; i += 2)
        valueWidth = std::max(valueWidth, labels.texts[static_cast<size_t>(i)].size());
    std::printf("%-8s  %-*s  %s\n", "Currency", static_cast<int>(valueWidth), "Value", "Rounded");
    for (int i = 0; i + 1 < labels.written; i += 2) {
        std::printf("%-8s  %-*s  %s\n", std::string(Currencies()[static_cast<size_t>(i / 2)].code).c_str(),
                    static_cast<int>(valueWidth), labels.texts[static_cast<size_t>(i)].c_str(),
                    labels.texts[static_cast<size_t>(i + 1)].c_str());
    }
    if (std::fflush(stdout) != 0) return kExitOutputFailed;
    if (labels.overflow) {
        std::fprintf(stderr, "ambimint-convert: %s\n", ReportText(EOverflow().what()).c_str());
        return kExitSomeFailed;
    }
    return kExitConverted;
}

} // namespace

int main(int argc, char** argv)
{
    PrepareStandardStreams();
    EstablishFloatEnvironment();
    ReadLocaleSymbols();

    // The ledger conversion has options of its own.
    std::vector<std::string_view> args(argv + 1, argv + argc);
    if (const auto csv = std::find(args.begin(), args.end(), "--csv"); csv != args.end()) {
        if (std::find(args.begin(), args.end(), "--help") != args.end()) {
            std::fputs(kHelp, stdout);
            return kExitConverted;
        }
        if (std::find(args.begin(), args.end(), "--batch") != args.end())
            return Usage("--csv and --batch cannot be combined");
        args.erase(csv);
        return RunCsvCommand(args, DecimalSymbol());
    }

    bool batch = false;
    std::vector<std::string_view> positional;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::fputs(kHelp, stdout);
            return kExitConverted;
        } else if (arg == "--batch") {
            batch = true;
        } else if (arg == "--decimal-symbol") {
            if (i + 1 >= argc) return Usage("--decimal-symbol needs a character");
            const std::string_view symbol = argv[++i];
            if (symbol.size() != 1) return Usage("--decimal-symbol takes exactly one character");
            SetDecimalSymbol(symbol[0]);
        } else if (arg == "--") {
            for (++i; i < argc; ++i) positional.push_back(argv[i]);
        } else if (arg.size() > 2 && arg.substr(0, 2) == "--") {
            return Usage("unknown option '" + std::string(arg) + "'");
        } else {
            positional.push_back(arg);
        }
    }

    if (batch) {
        if (!positional.empty()) return Usage("--batch reads standard input and takes no AMOUNT");
        const BatchSummary summary = RunBatch(stdin, stdout, DecimalSymbol());
        if (summary.outputFailed) {
            std::fprintf(stderr, "ambimint-convert: cannot write the output: %s\n", std::strerror(errno));
            return kExitOutputFailed;
        }
        if (summary.failed > 0) {
            std::fprintf(stderr, "ambimint-convert: %s\n", DescribeFailures(summary).c_str());
            return kExitSomeFailed;
        }
        return kExitConverted;
    }
    if (positional.size() != 2) return Usage("expected AMOUNT CURRENCY, or --batch");
    return ConvertOne(positional[0], positional[1], DecimalSymbol());
}
