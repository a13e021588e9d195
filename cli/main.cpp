// ambimint-convert: the converter's core on the command line, for one
// amount or for a whole ledger on standard input.
#include <algorithm>
#include <cerrno>
#include <csignal>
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

#include "cli/batch.h"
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

const char kHelp[] =
    "Usage: ambimint-convert [--decimal-symbol C] AMOUNT CURRENCY\n"
    "       ambimint-convert [--decimal-symbol C] --batch < INPUT > OUTPUT\n"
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
    "                      from LC_ALL, LC_NUMERIC or LANG; \".\" if none)\n"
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
    "  --help              show this text\n"
    "\n"
    "Exit status: 0 all converted, 1 some amount or line failed, 2 usage error,\n"
    "3 output could not be written.\n";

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
#ifdef _WIN32
    // Text mode would add CRs and stop reading at a 0x1A byte.
    _setmode(_fileno(stdin), _O_BINARY);
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
#else
    // A closed pipe must end the run with a status, not a signal.
    std::signal(SIGPIPE, SIG_IGN);
#endif
    EstablishFloatEnvironment();
    ReadLocaleSymbols();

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
