// ambimint-convert: the converter's core on the command line, for one
// amount or for a whole ledger on standard input.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>
#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

#include "cli/batch.h"
#include "cli/csv_command.h"
#include "cli/platform.h"
#include "cli/table.h"
#include "core/calculate.h"
#include "core/currency.h"
#include "core/errors.h"
#include "core/float80.h"
#include "core/locale.h"
#include "core/parse.h"
#include "core/rates.h"

namespace {

using namespace ambimint;

constexpr int kExitConverted = 0;
constexpr int kExitSomeFailed = 1;
constexpr int kExitUsage = 2;
constexpr int kExitOutputFailed = 3;
constexpr int kExitInputFailed = 4;
constexpr long kMaxThreads = 256;

#ifdef _WIN32
#define AMBIMINT_LOCALE_SOURCE "from the Windows regional setting;"
#else
#define AMBIMINT_LOCALE_SOURCE "from LC_ALL, LC_NUMERIC or LANG;"
#endif

const char kHelp[] =
    "Usage: ambimint-convert [OPTIONS] AMOUNT CURRENCY\n"
    "       ambimint-convert [OPTIONS] --batch [--threads N] < INPUT > OUTPUT\n"
    "       ambimint-convert [--decimal-symbol C] --rates\n"
    "       ambimint-convert --csv --amount COLUMN (--currency COLUMN | --from CURRENCY)\n"
    "                        --to CURRENCY[,CURRENCY...] [OPTIONS] [FILE]\n"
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
    "exponent such as e-3; no thousands separators. The table shows the window's\n"
    "twelve rows unless --to names others.\n"
    "\n"
    "Options:\n"
    "  --decimal-symbol C  read and write numbers with the one character C\n"
    "                      (default: the decimal symbol of the user's locale,\n"
    "                      " AMBIMINT_LOCALE_SOURCE " \".\" if none)\n"
    "  --to LIST           the table's rows: codes separated by commas, in the\n"
    "                      order given, e.g. --to EUR,BGN,DEM\n"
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
    "  --threads N         convert --batch or --csv on N threads (default: the cores\n"
    "                      available); the output is the same for every N\n"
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
    "  --legal, --triangulate N, --round-up  the exact route, as above\n"
    "  --delimiter C       field separator (default \",\"), any one character;\n"
    "                      \"\\t\" or \"tab\" for tabs\n"
    "  --thousands-separator C  any one character (U+202F, U+00A0, ', ...),\n"
    "                      accepted between groups of three integer digits:\n"
    "                      1.234.567,89 with --thousands-separator . and\n"
    "                      --decimal-symbol , (1.23.4 is not a valid value)\n"
    "  --encoding E        utf-8 (default), windows-1252, iso-8859-1, iso-8859-15\n"
    "                      or utf-16 (also found by its byte-order mark)\n"
    "  --header-line N     the header is line N; the lines before pass through\n"
    "  --loose-amounts     amounts as displayed: DM 100,00  100 FF  (100,00)  100,00-\n"
    "  --no-header         the first record is data; COLUMN is then a number\n"
    "  -o FILE, --output FILE  write there instead of standard output; FILE is\n"
    "                      replaced only when the run completes (not the input)\n"
    "  --progress          a progress line on standard error (the default when\n"
    "                      standard error is a terminal and FILE a regular file)\n"
    "  --help              show this text\n"
    "\n"
    "Exit status: 0 all converted, 1 some amount, line or record failed, 2 usage\n"
    "error, 3 output could not be written, 4 input could not be read (the lines\n"
    "read before the error are answered).\n";

int PrintHelp()
{
    if (std::fputs(kHelp, stdout) == EOF || std::fflush(stdout) != 0) {
        std::fprintf(stderr, "ambimint-convert: cannot write the help text: %s\n", std::strerror(errno));
        return kExitOutputFailed;
    }
    return kExitConverted;
}

int Usage(const std::string& problem)
{
    std::fprintf(stderr, "ambimint-convert: %s\nTry 'ambimint-convert --help'.\n", problem.c_str());
    return kExitUsage;
}

int ConvertOne(std::string_view amountText, std::string_view currency, const std::vector<int>& targets,
               std::optional<LegalOptions> legal, char symbol)
{
    const std::optional<int> source = FindRate(currency);
    if (!source) return Usage("unknown currency '" + std::string(currency) + "'");
    const TableResult table = ConvertTable(amountText, *source, targets, legal, symbol);
    if (table.invalid) {
        std::fprintf(stderr, "ambimint-convert: Not a valid value.\n");
        return kExitSomeFailed;
    }

    size_t valueWidth = 5;  // "Value"
    for (const TableRow& row : table.rows) valueWidth = std::max(valueWidth, row.value.size());
    std::printf("%-8s  %-*s  %s\n", "Currency", static_cast<int>(valueWidth), "Value", "Rounded");
    for (const TableRow& row : table.rows)
        std::printf("%-8s  %-*s  %s\n", std::string(row.code).c_str(), static_cast<int>(valueWidth),
                    row.value.c_str(), row.rounded.c_str());
    if (std::fflush(stdout) != 0) return kExitOutputFailed;
    if (table.overflow) {
        std::fprintf(stderr, "ambimint-convert: %s\n", ReportText(EOverflow().what()).c_str());
        return kExitSomeFailed;
    }
    return kExitConverted;
}

} // namespace

int main(int argc, char** argv)
{
    // Checked before anything opens a file that could take its number.
    const bool inputClosed = StandardInputClosed();
    PrepareStandardStreams();
    EstablishFloatEnvironment();
    ReadLocaleSymbols();

    // The ledger conversion has options of its own.
    std::vector<std::string_view> args(argv + 1, argv + argc);
    if (const auto csv = std::find(args.begin(), args.end(), "--csv"); csv != args.end()) {
        if (std::find(args.begin(), args.end(), "--help") != args.end()) return PrintHelp();
        if (std::find(args.begin(), args.end(), "--batch") != args.end())
            return Usage("--csv and --batch cannot be combined");
        args.erase(csv);
        return RunCsvCommand(args, DecimalSymbol());
    }

    bool batch = false, rates = false;
    std::optional<LegalOptions> legal;
    std::vector<int> targets;
    int threads = 0;  // 0: one per available core
    std::vector<std::string_view> positional;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            return PrintHelp();
        } else if (arg == "--batch") {
            batch = true;
        } else if (arg == "--rates") {
            rates = true;
        } else if (arg == "--legal") {
            if (!legal) legal = LegalOptions{};
        } else if (arg == "--round-up") {
            if (!legal) legal = LegalOptions{};
            legal->roundUp = true;
        } else if (arg == "--triangulate") {
            if (i + 1 >= argc) return Usage("--triangulate needs a number of decimals");
            const std::string_view n = argv[++i];
            int decimals = 0;
            if (n.empty() || n.size() > 4 || n.find_first_not_of("0123456789") != std::string_view::npos ||
                (decimals = std::stoi(std::string(n))) < kMinTriangulation || decimals > kMaxTriangulation)
                return Usage("--triangulate takes a number of decimals from 3 to 1000");
            if (!legal) legal = LegalOptions{};
            legal->triangulate = decimals;
        } else if (arg == "--to") {
            if (i + 1 >= argc) return Usage("--to needs a list of currencies");
            std::string bad;
            const std::optional<std::vector<int>> list = ParseTargets(argv[++i], bad);
            if (!list) return Usage("unknown currency '" + bad + "' in --to");
            targets.insert(targets.end(), list->begin(), list->end());
        } else if (arg == "--threads") {
            char* end = nullptr;
            const long n = i + 1 < argc ? std::strtol(argv[i + 1], &end, 10) : 0;
            if (i + 1 >= argc || *argv[i + 1] == 0 || *end != 0 || n < 1 || n > kMaxThreads)
                return Usage("--threads needs a number from 1 to " + std::to_string(kMaxThreads));
            threads = static_cast<int>(n);
            ++i;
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

    if (rates) {
        if (batch || !positional.empty()) return Usage("--rates takes no AMOUNT and no --batch");
        std::fputs(RatesListing(DecimalSymbol()).c_str(), stdout);
        return std::fflush(stdout) == 0 ? kExitConverted : kExitOutputFailed;
    }
    if (batch) {
        if (!positional.empty()) return Usage("--batch reads standard input and takes no AMOUNT");
        if (!targets.empty()) return Usage("--batch writes the 24 texts and takes no --to");
        if (inputClosed) {
            std::fprintf(stderr, "ambimint-convert: cannot read the input: %s\n", std::strerror(EBADF));
            return kExitInputFailed;
        }
        const BatchSummary summary =
            RunBatch(stdin, stdout, DecimalSymbol(),
                     threads > 0 ? threads : static_cast<int>(std::min<long>(AvailableCores(), kMaxThreads)),
                     legal);
        if (summary.outputFailed) {
            std::fprintf(stderr, "ambimint-convert: cannot write the output: %s\n",
                         std::strerror(summary.outputError));
            return kExitOutputFailed;
        }
        if (summary.failed > 0)
            std::fprintf(stderr, "ambimint-convert: %s\n", DescribeFailures(summary).c_str());
        if (summary.inputFailed) {
            std::fprintf(stderr, "ambimint-convert: cannot read the input: %s\n",
                         std::strerror(summary.inputError));
            return kExitInputFailed;
        }
        return summary.failed > 0 ? kExitSomeFailed : kExitConverted;
    }
    if (positional.size() != 2) return Usage("expected AMOUNT CURRENCY, or --batch");
    return ConvertOne(positional[0], positional[1], targets, legal, DecimalSymbol());
}
