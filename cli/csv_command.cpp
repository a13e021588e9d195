#include "csv_command.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "cli/atomic_file.h"
#include "batch/batch.h"
#include "cli/output_target.h"
#include "cli/options.h"
#include "ledger/ledger.h"
#include "cli/platform.h"
#include "cli/progress.h"
#include "core/rates.h"

namespace ambimint {
namespace {

constexpr int kMaxCsvThreads = 256;

struct CsvCommand : ConversionSettings {
    LedgerOptions ledger;
    std::string input = "-";
    std::optional<std::string> output;
    bool progress = false;
    bool amountGiven = false;
    int threads = 0;  // 0: one per available core
};

int Usage(const std::string& problem)
{
    std::fprintf(stderr, "ambimint-convert: %s\nTry 'ambimint-convert --help'.\n", problem.c_str());
    return kCsvExitUsage;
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

using CsvRule = OptionRule<CsvCommand>;

// The options of --csv. A new one goes here, with its line in the help text.
const std::vector<CsvRule>& CsvRules()
{
    static const std::vector<CsvRule> rules = [] {
        std::vector<CsvRule> r = {
            {{"--amount", "a COLUMN"},
             [](const std::string& v, CsvCommand& c) {
                 c.ledger.amountColumn = v;
                 c.amountGiven = true;
                 return std::string();
             }},
            {{"--currency", "a COLUMN"},
             [](const std::string& v, CsvCommand& c) {
                 c.ledger.currencyColumn = v;
                 return std::string();
             }},
            {{"--from", "a CURRENCY"},
             [](const std::string& v, CsvCommand& c) {
                 const std::optional<int> from = FindRate(v);
                 if (!from) return "--from: unknown currency '" + v + "'";
                 c.ledger.fromCurrency = *from;
                 return std::string();
             }},
            {{"--to", "CURRENCY[,CURRENCY...]"},
             [](const std::string& v, CsvCommand& c) {
                 c.ledger.targets.clear();
                 if (const std::optional<std::string> unknown = ParseTargets(v, c.ledger.targets))
                     return "--to: unknown currency '" + *unknown + "'";
                 return std::string();
             }},
            {{"--texts", "rounded, value or both"},
             [](const std::string& v, CsvCommand& c) {
                 if (v == "rounded") c.ledger.texts = LedgerTexts::Rounded;
                 else if (v == "value") c.ledger.texts = LedgerTexts::Value;
                 else if (v == "both") c.ledger.texts = LedgerTexts::Both;
                 else return "--texts takes rounded, value or both, not '" + v + "'";
                 return std::string();
             }},
            {{"--delimiter", "a character"},
             [](const std::string& v, CsvCommand& c) {
                 const std::string d = v == "\\t" || v == "tab" ? std::string("\t") : v;
                 if (!IsOneCharacter(d) || d == "\"" || d == "\r" || d == "\n")
                     return std::string("--delimiter takes one character other than a quote or a line break");
                 c.ledger.delimiter = d;
                 return std::string();
             }},
            {{"--thousands-separator", "a character"},
             [](const std::string& v, CsvCommand& c) {
                 const char t = v.empty() ? '0' : v[0];
                 if (!IsOneCharacter(v) || (t >= '0' && t <= '9') || t == '+' || t == '-' || t == 'e' || t == 'E')
                     return std::string(
                         "--thousands-separator takes one character other than a digit, a sign or an exponent mark");
                 c.ledger.thousandsSeparator = v;
                 return std::string();
             }},
            {{"--encoding", "an ENCODING"},
             [](const std::string& v, CsvCommand& c) {
                 const std::optional<Encoding> encoding = EncodingNamed(v);
                 if (!encoding)
                     return "--encoding takes utf-8, windows-1252, iso-8859-1, iso-8859-15 or utf-16, not '" + v + "'";
                 c.ledger.encoding = *encoding;
                 return std::string();
             }},
            {{"--header-line", "a line number"},
             [](const std::string& v, CsvCommand& c) {
                 if (v.empty() || v.size() > 6 || v.find_first_not_of("0123456789") != std::string::npos ||
                     std::stoi(v) < 1)
                     return std::string("--header-line takes a line number from 1 to 999999");
                 c.ledger.headerLine = std::stoi(v);
                 return std::string();
             }},
            {{"--loose-amounts", nullptr},
             [](const std::string&, CsvCommand& c) {
                 c.ledger.looseAmounts = true;
                 return std::string();
             }},
            {{"--threads", "a number from 1 to 256"},
             [](const std::string& v, CsvCommand& c) {
                 if (v.empty() || v.size() > 3 || v.find_first_not_of("0123456789") != std::string::npos ||
                     std::stoi(v) < 1 || std::stoi(v) > kMaxCsvThreads)
                     return "--threads needs a number from 1 to " + std::to_string(kMaxCsvThreads);
                 c.threads = std::stoi(v);
                 return std::string();
             }},
            {{"--no-header", nullptr},
             [](const std::string&, CsvCommand& c) {
                 c.ledger.header = false;
                 return std::string();
             }},
            {{"-o,--output", "a FILE"},
             [](const std::string& v, CsvCommand& c) {
                 if (v.empty()) return std::string("-o needs a FILE");
                 c.output = v;
                 return std::string();
             }},
            {{"--progress", nullptr},
             [](const std::string&, CsvCommand& c) {
                 c.progress = true;
                 return std::string();
             }},
        };
        for (auto& rule : DecimalSymbolRule<CsvCommand>()) r.push_back(rule);
        for (auto& rule : ExactRouteRules<CsvCommand>()) r.push_back(rule);
        return r;
    }();
    return rules;
}

// Empty when the options hold together, else the problem to report.
std::string ParseOptions(const CommandLine& line, const std::vector<std::string_view>& modeSwitches,
                         CsvCommand& command)
{
    if (!line.unknownOption.empty()) return "unknown option '" + line.unknownOption + "' for --csv";
    if (std::string problem = ApplyOptions(line, CsvRules(), modeSwitches, "--csv", command); !problem.empty())
        return problem;
    if (line.operands.size() > 1) return "--csv reads one FILE, not '" + line.operands[1] + "' as well";
    if (!line.operands.empty()) command.input = line.operands[0];
    command.ledger.decimalSymbol = command.decimalSymbol;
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

void AddCsvOptionShapes(std::vector<OptionShape>& shapes) { AddShapes(CsvRules(), shapes); }

int RunCsvCommand(const CommandLine& line, const std::vector<std::string_view>& modeSwitches, char decimalSymbol)
{
    CsvCommand command;
    command.decimalSymbol = decimalSymbol;
    if (const std::string problem = ParseOptions(line, modeSwitches, command); !problem.empty())
        return Usage(problem);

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
    OutputFile output;
    if (command.output && *command.output != "-") {
        if (*command.output == command.input || IsSameFile(in, *command.output))
            return Usage("-o names the input file; write to another file");
        if (!output.Open(*command.output)) {
            if (output.resolved().refusedLink)
                std::fprintf(stderr,
                             "ambimint-convert: cannot write '%s': '%s' is a link another user put in a shared "
                             "folder; it is not followed\n",
                             command.output->c_str(), output.resolved().refusedLinkPath.c_str());
            else
                std::fprintf(stderr, "ambimint-convert: cannot write '%s': %s\n", command.output->c_str(),
                             std::strerror(errno));
            return kCsvExitOutputFailed;
        }
        for (const int s : kInterruptions) std::signal(s, OnSignal);
        out = output.file();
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
        const std::string name = output.file() ? "'" + *command.output + "'" : std::string("the output");
        std::fprintf(stderr, "ambimint-convert: cannot write %s: %s\n", name.c_str(), std::strerror(summary.outputErrno));
        return kCsvExitOutputFailed;
    }
    if (summary.readFailed) {
        std::fprintf(stderr, "ambimint-convert: cannot read %s: %s\n", InputName(command).c_str(),
                     std::strerror(summary.readErrno));
        return kCsvExitInputFailed;
    }
    if (output.file() && !output.Commit()) {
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
