#include "csv_command.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "cli/atomic_file.h"
#include "cli/batch.h"
#include "ledger/ledger.h"
#include "cli/platform.h"
#include "cli/progress.h"
#include "core/rates.h"

namespace ambimint {
namespace {

constexpr int kMaxCsvThreads = 256;

struct CsvCommand {
    LedgerOptions ledger;
    std::string input = "-";
    std::optional<std::string> output;
    bool progress = false;
    bool amountGiven = false;
    int threads = 0;  // 0: one per available core
    std::optional<std::string> targets;
    std::optional<LegalOptions> legal;
};

int Usage(const std::string& problem)
{
    std::fprintf(stderr, "ambimint-convert: %s\nTry 'ambimint-convert --help'.\n", problem.c_str());
    return kCsvExitUsage;
}

std::optional<char> OneCharacter(std::string_view text)
{
    if (text.size() == 1) return text[0];
    return std::nullopt;
}

// "EUR,dem, ITL" -> {Euro, DEM, ITL}; the first unknown name otherwise.
std::optional<std::string> ParseTargets(std::string_view list, std::vector<int>& targets)
{
    size_t start = 0;
    for (;;) {
        const size_t comma = list.find(',', start);
        std::string_view name = list.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
        while (!name.empty() && name.front() == ' ') name.remove_prefix(1);
        while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
        const std::optional<int> index = FindRate(name);
        if (!index) return std::string(name);
        targets.push_back(*index);
        if (comma == std::string_view::npos) return std::nullopt;
        start = comma + 1;
    }
}

// Empty when the options hold together, else the problem to report.
std::string ParseOptions(const std::vector<std::string_view>& args, CsvCommand& command)
{
    bool inputGiven = false;
    for (size_t i = 0; i < args.size(); ++i) {
        std::string_view arg = args[i];
        std::optional<std::string_view> inlineValue;
        if (arg.size() > 2 && arg.substr(0, 2) == "--") {
            const size_t equals = arg.find('=');
            if (equals != std::string_view::npos) {
                inlineValue = arg.substr(equals + 1);
                arg = arg.substr(0, equals);
            }
        }
        std::string_view value;
        auto takeValue = [&]() -> bool {
            if (inlineValue) {
                value = *inlineValue;
                return true;
            }
            if (i + 1 >= args.size()) return false;
            value = args[++i];
            return true;
        };
        auto needs = [&](const char* what) { return std::string(arg) + " needs " + what; };

        if (arg == "--amount") {
            if (!takeValue()) return needs("a COLUMN");
            command.ledger.amountColumn = value;
            command.amountGiven = true;
        } else if (arg == "--currency") {
            if (!takeValue()) return needs("a COLUMN");
            command.ledger.currencyColumn = std::string(value);
        } else if (arg == "--from") {
            if (!takeValue()) return needs("a CURRENCY");
            const std::optional<int> from = FindRate(value);
            if (!from) return "--from: unknown currency '" + std::string(value) + "'";
            command.ledger.fromCurrency = *from;
        } else if (arg == "--to") {
            if (!takeValue()) return needs("CURRENCY[,CURRENCY...]");
            command.ledger.targets.clear();
            if (const std::optional<std::string> unknown = ParseTargets(value, command.ledger.targets))
                return "--to: unknown currency '" + *unknown + "'";
        } else if (arg == "--texts") {
            if (!takeValue()) return needs("rounded, value or both");
            if (value == "rounded") command.ledger.texts = LedgerTexts::Rounded;
            else if (value == "value") command.ledger.texts = LedgerTexts::Value;
            else if (value == "both") command.ledger.texts = LedgerTexts::Both;
            else return "--texts takes rounded, value or both, not '" + std::string(value) + "'";
        } else if (arg == "--delimiter") {
            if (!takeValue()) return needs("a character");
            if (value == "\\t" || value == "tab") value = "\t";
            if (!IsOneCharacter(value) || value == "\"" || value == "\r" || value == "\n")
                return "--delimiter takes one character other than a quote or a line break";
            command.ledger.delimiter = std::string(value);
        } else if (arg == "--decimal-symbol") {
            if (!takeValue()) return needs("a character");
            const std::optional<char> c = OneCharacter(value);
            if (!c) return "--decimal-symbol takes exactly one character";
            command.ledger.decimalSymbol = *c;
        } else if (arg == "--thousands-separator") {
            if (!takeValue()) return needs("a character");
            const char c = value.empty() ? '0' : value[0];
            if (!IsOneCharacter(value) || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == 'e' || c == 'E')
                return "--thousands-separator takes one character other than a digit, a sign or an exponent mark";
            command.ledger.thousandsSeparator = std::string(value);
        } else if (arg == "--encoding") {
            if (!takeValue()) return needs("an ENCODING");
            const std::optional<Encoding> encoding = EncodingNamed(value);
            if (!encoding)
                return "--encoding takes utf-8, windows-1252, iso-8859-1, iso-8859-15 or utf-16, not '" +
                       std::string(value) + "'";
            command.ledger.encoding = *encoding;
        } else if (arg == "--header-line") {
            if (!takeValue()) return needs("a line number");
            if (value.empty() || value.size() > 6 || value.find_first_not_of("0123456789") != std::string_view::npos ||
                std::stoi(std::string(value)) < 1)
                return "--header-line takes a line number from 1 to 999999";
            command.ledger.headerLine = std::stoi(std::string(value));
        } else if (arg == "--threads") {
            if (!takeValue()) return needs("a number");
            if (value.empty() || value.size() > 3 || value.find_first_not_of("0123456789") != std::string_view::npos ||
                std::stoi(std::string(value)) < 1 || std::stoi(std::string(value)) > kMaxCsvThreads)
                return "--threads needs a number from 1 to " + std::to_string(kMaxCsvThreads);
            command.threads = std::stoi(std::string(value));
        } else if (arg == "--loose-amounts") {
            if (inlineValue) return "--loose-amounts takes no value";
            command.ledger.looseAmounts = true;
        } else if (arg == "--legal") {
            if (inlineValue) return "--legal takes no value";
            if (!command.legal) command.legal = LegalOptions{};
        } else if (arg == "--round-up") {
            if (inlineValue) return "--round-up takes no value";
            if (!command.legal) command.legal = LegalOptions{};
            command.legal->roundUp = true;
        } else if (arg == "--triangulate") {
            if (!takeValue()) return needs("a number of decimals");
            int decimals = 0;
            if (value.empty() || value.size() > 4 || value.find_first_not_of("0123456789") != std::string_view::npos ||
                (decimals = std::stoi(std::string(value))) < kMinTriangulation || decimals > kMaxTriangulation)
                return "--triangulate takes a number of decimals from 3 to 1000";
            if (!command.legal) command.legal = LegalOptions{};
            command.legal->triangulate = decimals;
        } else if (arg == "--no-header") {
            if (inlineValue) return "--no-header takes no value";
            command.ledger.header = false;
        } else if (arg == "-o" || arg == "--output") {
            if (!takeValue()) return needs("a FILE");
            if (value.empty()) return std::string(arg) + " needs a FILE";
            command.output = std::string(value);
        } else if (arg == "--progress") {
            if (inlineValue) return "--progress takes no value";
            command.progress = true;
        } else if (arg == "--") {
            for (++i; i < args.size(); ++i) {
                if (inputGiven) return "--csv reads one FILE, not '" + std::string(args[i]) + "' as well";
                command.input = args[i];
                inputGiven = true;
            }
        } else if (arg.size() > 1 && arg[0] == '-') {
            return "unknown option '" + std::string(args[i]) + "' for --csv";
        } else {
            if (inputGiven) return "--csv reads one FILE, not '" + std::string(arg) + "' as well";
            command.input = arg;
            inputGiven = true;
        }
    }
    if (!command.amountGiven || command.ledger.amountColumn.empty()) return "--csv needs --amount COLUMN";
    const bool fromGiven = command.ledger.fromCurrency >= 0;
    if (fromGiven == command.ledger.currencyColumn.has_value())
        return "--csv needs exactly one of --currency COLUMN and --from CURRENCY";
    if (command.ledger.targets.empty()) return "--csv needs --to CURRENCY[,CURRENCY...]";
    if (command.ledger.thousandsSeparator == std::string(1, command.ledger.decimalSymbol))
        return "--thousands-separator and the decimal symbol must differ";
    return {};
}

std::string InputName(const CsvCommand& command)
{
    return command.input == "-" ? std::string("standard input") : "'" + command.input + "'";
}

// An interrupted run leaves no temporary file behind.
constexpr int kInterruptions[] = {SIGINT, SIGTERM,
#ifdef SIGHUP
                                  SIGHUP,
#endif
#ifdef SIGBREAK
                                  SIGBREAK,  // Ctrl+Break in a Windows console
#endif
};

void OnSignal(int signal)
{
    RemoveOpenTemporaryFile();
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

} // namespace

int RunCsvCommand(const std::vector<std::string_view>& args, char decimalSymbol)
{
    CsvCommand command;
    command.ledger.decimalSymbol = decimalSymbol;
    if (const std::string problem = ParseOptions(args, command); !problem.empty()) return Usage(problem);

    std::FILE* in = stdin;
    std::unique_ptr<std::FILE, FileCloser> opened;
    if (command.input != "-") {
        opened.reset(std::fopen(command.input.c_str(), "rb"));
        if (!opened) {
            std::fprintf(stderr, "ambimint-convert: cannot read %s: %s\n", InputName(command).c_str(),
                         std::strerror(errno));
            return kCsvExitInputFailed;
        }
        in = opened.get();
    }
    struct stat inputStat {};
    const bool inputKnown = ::fstat(::fileno(in), &inputStat) == 0;

    std::FILE* out = stdout;
    AtomicFile atomic;
    if (command.output && *command.output != "-") {
        if (*command.output == command.input || IsSameFile(in, *command.output))
            return Usage("-o names the input file; write to another file");
        if (!atomic.Open(*command.output)) {
            std::fprintf(stderr, "ambimint-convert: cannot write '%s': %s\n", command.output->c_str(),
                         std::strerror(errno));
            return kCsvExitOutputFailed;
        }
        for (const int s : kInterruptions) std::signal(s, OnSignal);
        out = atomic.file();
    }

    const bool regularInput = inputKnown && S_ISREG(inputStat.st_mode);
    std::optional<ProgressLine> progress;
    if (command.progress || (regularInput && ::isatty(STDERR_FILENO)))
        progress.emplace(stderr, regularInput ? static_cast<uint64_t>(inputStat.st_size) : 0);
    if (progress) progress->Update(0, 0);  // at once, before the first record
    LedgerProgress report;
    if (progress) report = [&](uint64_t bytes, uint64_t records) { progress->Update(bytes, records); };

    const std::optional<LegalOptions> legal = command.legal;
    const ConversionMaker makeConversion = [legal]() -> std::unique_ptr<RecordConversion> {
        if (legal) return std::make_unique<LegalConversion>(*legal);
        return std::make_unique<FastConversion>();
    };
    const int threads = command.threads > 0 ? command.threads : std::min(AvailableCores(), kMaxCsvThreads);
    const LedgerSummary summary = ConvertLedger(in, out, command.ledger, makeConversion, threads, report);
    if (progress) progress->Finish(summary.records, summary.failed);

    if (!summary.columnProblem.empty()) return Usage(summary.columnProblem);
    if (!summary.inputProblem.empty()) {
        std::fprintf(stderr, "ambimint-convert: cannot read %s: %s\n", InputName(command).c_str(),
                     summary.inputProblem.c_str());
        return kCsvExitInputFailed;
    }
    if (summary.outputFailed) {
        std::fprintf(stderr, "ambimint-convert: cannot write the output: %s\n", std::strerror(summary.outputErrno));
        return kCsvExitOutputFailed;
    }
    if (summary.readFailed) {
        std::fprintf(stderr, "ambimint-convert: cannot read %s: %s\n", InputName(command).c_str(),
                     std::strerror(summary.readErrno));
        return kCsvExitInputFailed;
    }
    if (atomic.file() && !atomic.Commit()) {
        std::fprintf(stderr, "ambimint-convert: cannot write '%s': %s\n", command.output->c_str(),
                     std::strerror(errno));
        return kCsvExitOutputFailed;
    }
    if (summary.failed > 0) {
        std::fprintf(stderr, "ambimint-convert: %s\n", DescribeRecordFailures(summary).c_str());
        return kCsvExitSomeFailed;
    }
    return kCsvExitConverted;
}

} // namespace ambimint
