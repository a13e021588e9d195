#include "csv_command.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>
#include <sys/stat.h>
#include <unistd.h>

#include "batch/batch.h"
#include "cli/atomic_file.h"
#include "cli/output_target.h"
#include "cli/platform.h"
#include "cli/progress.h"
#include "core/rates.h"
#include "ledger/ledger.h"
#include "ledger/proposal.h"
#include "options/csv_options.h"
#include "options/options.h"

namespace ambimint {
namespace {

int Usage(const std::string& problem)
{
    std::fprintf(stderr, "ambimint-convert: %s\nTry 'ambimint-convert --help'.\n", problem.c_str());
    return kCsvExitUsage;
}

std::string InputName(const CsvOptions& command)
{
    return command.input == "-" ? std::string("standard input") : "'" + command.input + "'";
}

// An interrupted run leaves no temporary file behind.
constexpr int kInterruptions[] = {
    SIGINT, SIGTERM,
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

// A word of a command line as the user's shell reads it back: as it is
// where nothing in it is special there, else quoted.
std::string ShellWord(std::string_view word)
{
#ifdef _WIN32
    // PowerShell reads ',' and '@' itself, cmd '%'; both take double quotes.
    static constexpr std::string_view kPlain = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_:./\\-";
#else
    static constexpr std::string_view kPlain =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_@%+=:,./-";
#endif
    if (!word.empty() && word.find_first_not_of(kPlain) == std::string_view::npos) return std::string(word);
#ifdef _WIN32
    // Backslashes are doubled where a quote follows them, as programs split
    // their command line.
    std::string quoted = "\"";
    size_t backslashes = 0;
    for (const char c : word) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        quoted.append(c == '"' ? 2 * backslashes + 1 : backslashes, '\\');
        backslashes = 0;
        quoted += c;
    }
    quoted.append(2 * backslashes, '\\');
    return quoted + '"';
#else
    std::string quoted = "'";
    for (const char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + '\'';
#endif
}

// A C0 or C1 control, or DEL, at `at` of UTF-8 text: its length, else 0.
size_t ControlAt(std::string_view utf8, size_t at)
{
    const auto c = static_cast<unsigned char>(utf8[at]);
    if (c < 0x20 || c == 0x7F) return 1;
    if (c == 0xC2 && at + 1 < utf8.size() && static_cast<unsigned char>(utf8[at + 1]) < 0xA0) return 2;
    return 0;
}

// A field as the terminal may show it: a control (a tab, an escape
// sequence a file could carry) as U+FFFD.
std::string Shown(std::string_view field)
{
    std::string shown;
    for (size_t i = 0; i < field.size();) {
        const size_t control = ControlAt(field, i);
        shown += control > 0 ? std::string_view("\uFFFD") : field.substr(i, 1);
        i += control > 0 ? control : 1;
    }
    return shown;
}

// How the command line names a proposed column: by its header name where
// that finds it and nothing else and the terminal shows it as it is, else
// by its number.
std::string ColumnWord(const LedgerProposal& proposal, int column)
{
    const auto index = static_cast<size_t>(column);
    if (proposal.header && !proposal.records.empty() && index < proposal.records[0].size()) {
        const std::vector<std::string>& header = proposal.records[0];
        const std::string& name = header[index];
        const bool named = name.find_first_not_of(' ') != std::string::npos &&
                           name.find_first_not_of("0123456789") != std::string::npos &&
                           name.find("\uFFFD") == std::string::npos && Shown(name) == name;
        if (named && std::count(header.begin(), header.end(), name) == 1) return name;
    }
    return std::to_string(column + 1);
}

size_t Characters(std::string_view utf8)
{
    return static_cast<size_t>(std::count_if(utf8.begin(), utf8.end(), [](char c) { return (c & 0xC0) != 0x80; }));
}

constexpr size_t kShownRecords = 10;

// The start of the input for --propose, decoded, and the encoding judged
// from the whole of it (unless one was given).
struct ProposalInput {
    std::string text;
    Encoding encoding = Encoding::Utf8;
    EncodingJudge judge;
};

// Reads the input for --propose; an exit status after saying why it could not.
std::optional<int> ReadProposalInput(const CsvOptions& command, ProposalInput& input)
{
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
    std::string sample;
    std::vector<char> buffer(1 << 20);
    bool whole = false;
    for (;;) {
        const size_t n = std::fread(buffer.data(), 1, buffer.size(), in);
        if (n == 0) {
            if (std::ferror(in)) {
                std::fprintf(stderr, "ambimint-convert: cannot read %s: %s\n", InputName(command).c_str(),
                             std::strerror(errno != 0 ? errno : EIO));
                return kCsvExitInputFailed;
            }
            whole = true;
            break;
        }
        const std::string_view piece(buffer.data(), n);
        if (sample.size() < kProposalSampleBytes) sample.append(piece.substr(0, kProposalSampleBytes - sample.size()));
        if (command.ledger.encoding) {
            if (sample.size() == kProposalSampleBytes) break;  // only the start is needed
        } else {
            input.judge.Feed(piece);
        }
    }
    whole = whole && sample.size() < kProposalSampleBytes;
    input.encoding = command.ledger.encoding ? *command.ledger.encoding : input.judge.Result();
    input.text = SampleText(sample, input.encoding);
    const std::string& text = input.text;
    if (whole && !text.empty() && text.back() != '\n' && text.back() != '\r')
        input.text += '\n';  // its last line is whole
    return std::nullopt;
}

// The source currencies the proposal knows of: a column's, or the one its
// amounts' symbols name.
std::vector<int> ProposedSources(const LedgerProposal& proposal)
{
    std::vector<int> sources;
    if (proposal.currencyColumn) {
        const auto column = static_cast<size_t>(*proposal.currencyColumn);
        for (size_t r = proposal.header ? 1 : 0; r < proposal.records.size(); ++r) {
            if (proposal.records[r].size() <= column) continue;
            std::string_view name = proposal.records[r][column];
            while (!name.empty() && name.front() == ' ') name.remove_prefix(1);
            while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
            if (const std::optional<int> currency = FindRate(name)) sources.push_back(*currency);
        }
    } else if (proposal.symbolCurrencies.size() == 1) {
        sources = proposal.symbolCurrencies;
    }
    return sources;
}

// The proposed command line, and what it could not choose.
struct ProposedCommand {
    std::vector<std::string> words = {"ambimint-convert", "--csv"};
    std::vector<std::string> missing;

    void Add(std::string_view option, std::string_view value)
    {
        words.emplace_back(option);
        if (!value.empty() || option == "--delimiter") words.push_back(ShellWord(value));
    }
};

// Where no column or symbol names the amounts' currency.
void ProposeSource(const LedgerProposal& proposal, ProposedCommand& command)
{
    if (proposal.currencyColumn) {
        command.Add("--currency", ColumnWord(proposal, *proposal.currencyColumn));
    } else if (proposal.symbolCurrencies.size() == 1) {
        command.Add("--from", Rates()[static_cast<size_t>(proposal.symbolCurrencies[0])].code);
    } else if (proposal.symbolCurrencies.empty()) {
        command.missing.push_back(
            "neither a column nor the amounts name their currency; choose --from CURRENCY or "
            "--currency COLUMN");
    } else {
        std::string named;
        for (const int currency : proposal.symbolCurrencies)
            named += (named.empty() ? "" : ", ") + std::string(Rates()[static_cast<size_t>(currency)].code);
        command.missing.push_back("the amounts name " + named +
                                  " and no column names a record's currency; choose "
                                  "--from CURRENCY or --currency COLUMN");
    }
}

ProposedCommand ProposeCommand(const CommandLine& line, const CsvOptions& given, const LedgerProposal& proposal,
                               Encoding encoding, std::string_view encodingName)
{
    ProposedCommand command;
    // UTF-8 is the default, UTF-16 found by its mark.
    if (given.ledger.encoding || (encoding != Encoding::Utf8 && encoding != Encoding::Utf16))
        command.Add("--encoding", encodingName);
    if (proposal.delimiter != ",") command.Add("--delimiter", proposal.delimiter == "\t" ? "tab" : proposal.delimiter);
    if (!proposal.header)
        command.Add("--no-header", {});
    else if (proposal.headerLine > 1)
        command.Add("--header-line", std::to_string(proposal.headerLine));
    command.Add("--decimal-symbol", std::string(1, proposal.decimalSymbol));
    if (proposal.thousandsSeparator) command.Add("--thousands-separator", *proposal.thousandsSeparator);
    if (proposal.looseAmounts) command.Add("--loose-amounts", {});
    if (proposal.amountColumn)
        command.Add("--amount", ColumnWord(proposal, *proposal.amountColumn));
    else
        command.missing.push_back("no column holds amounts; choose one with --amount COLUMN");
    ProposeSource(proposal, command);
    const std::vector<int> sources = ProposedSources(proposal);
    if (line.Has("--to")) {
        std::string targets;  // the last given, as the conversion takes it
        for (const GivenOption& option : line.options)
            if (option.name == "--to") targets = option.value;
        command.Add("--to", targets);
    } else if (!sources.empty() && std::all_of(sources.begin(), sources.end(), [](int c) { return c == 0; })) {
        command.missing.push_back("the amounts are in euros; choose --to CURRENCY[,CURRENCY...]");
    } else {
        command.Add("--to", "EUR");
    }
    if (given.input != "-") {
        if (given.input.front() == '-') command.words.emplace_back("--");
        command.words.push_back(ShellWord(given.input));
    }
    return command;
}

// The first records in the chosen columns, as they will be read, with their
// line numbers; nothing when there is none to show.
std::string ShownRecords(const LedgerProposal& proposal)
{
    std::vector<int> shown;
    if (proposal.amountColumn) shown.push_back(*proposal.amountColumn);
    if (proposal.currencyColumn) shown.push_back(*proposal.currencyColumn);
    std::vector<std::vector<std::string>> table = {{"line"}};
    for (const int column : shown)
        table[0].push_back(proposal.header && !proposal.records.empty() &&
                                   static_cast<size_t>(column) < proposal.records[0].size()
                               ? Shown(proposal.records[0][static_cast<size_t>(column)])
                               : "column " + std::to_string(column + 1));
    for (size_t r = proposal.header ? 1 : 0; r < proposal.records.size() && table.size() <= kShownRecords; ++r) {
        if (proposal.records[r].empty()) continue;  // a blank line
        std::vector<std::string> row = {std::to_string(proposal.recordLines[r])};
        for (const int column : shown)
            row.push_back(static_cast<size_t>(column) < proposal.records[r].size()
                              ? Shown(proposal.records[r][static_cast<size_t>(column)])
                              : std::string());
        table.push_back(std::move(row));
    }
    if (table.size() <= 1 || shown.empty()) return {};
    std::vector<size_t> widths(table[0].size(), 0);
    for (const auto& row : table)
        for (size_t c = 0; c < row.size(); ++c) widths[c] = std::max(widths[c], Characters(row[c]));
    std::string out = "\n";
    for (const auto& row : table) {
        std::string printed;
        for (size_t c = 0; c < row.size(); ++c) {
            // Line numbers to the right, the fields as they are.
            const std::string pad(widths[c] - Characters(row[c]), ' ');
            printed += (c > 0 ? "  " : "") + (c == 0 ? pad + row[c] : row[c] + pad);
        }
        while (!printed.empty() && printed.back() == ' ') printed.pop_back();
        out += printed + '\n';
    }
    return out;
}

// --propose: reads the whole input for its encoding, proposes the rest
// from its start, and prints the command line and the first records.
int RunProposal(const CommandLine& line, const CsvOptions& command)
{
    ProposalInput input;
    if (const std::optional<int> status = ReadProposalInput(command, input)) return *status;
    const Encoding encoding = input.encoding;
    const LedgerProposal proposal = ProposeLedger(
        input.text, line.Has("--delimiter") ? std::string_view(command.ledger.delimiter) : std::string_view(),
        line.Has("--header-line") ? command.ledger.headerLine : 0);

    std::string encodingName(EncodingName(encoding));
    for (char& c : encodingName) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    const ProposedCommand proposed = ProposeCommand(line, command, proposal, encoding, encodingName);
    std::string out;
    for (size_t i = 0; i < proposed.words.size(); ++i) out += (i > 0 ? " " : "") + proposed.words[i];
    out += '\n';
    out += ShownRecords(proposal);
    if (std::fwrite(out.data(), 1, out.size(), stdout) != out.size() || std::fflush(stdout) != 0) {
        std::fprintf(stderr, "ambimint-convert: cannot write the output: %s\n", std::strerror(errno));
        return kCsvExitOutputFailed;
    }
    if (!command.ledger.encoding && encoding != Encoding::Utf8 && !IsUtf16(encoding))
        if (const std::optional<EncodingJudge::Position> at = input.judge.firstInvalid())
            std::fprintf(stderr, "ambimint-convert: line %llu is not UTF-8; %s proposed\n",
                         static_cast<unsigned long long>(at->line), encodingName.c_str());
    for (const std::string& problem : proposed.missing) std::fprintf(stderr, "ambimint-convert: %s\n", problem.c_str());
    return proposed.missing.empty() ? kCsvExitConverted : kCsvExitSomeFailed;
}

}  // namespace

int RunCsvCommand(const CommandLine& line, const std::vector<std::string_view>& modeSwitches, char decimalSymbol)
{
    CsvOptions command;
    command.decimalSymbol = decimalSymbol;
    if (const std::string problem = ParseCsvOptions(line, modeSwitches, command); !problem.empty())
        return Usage(problem);
    if (command.propose) return RunProposal(line, command);

    std::FILE* in = stdin;
    std::unique_ptr<std::FILE, FileCloser> opened;
    // A closed descriptor took /dev/null at start: not what was asked for.
    if (command.input == "-" && StandardDescriptorWasClosed(0)) {
        std::fprintf(stderr, "ambimint-convert: cannot read %s: %s\n", InputName(command).c_str(),
                     std::strerror(EBADF));
        return kCsvExitInputFailed;
    }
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
            else if (!output.resolved().refusal.empty())
                std::fprintf(stderr, "ambimint-convert: cannot write '%s': %s\n", command.output->c_str(),
                             output.resolved().refusal.c_str());
            else
                std::fprintf(stderr, "ambimint-convert: cannot write '%s': %s\n", command.output->c_str(),
                             std::strerror(errno));
            return kCsvExitOutputFailed;
        }
        // A signal the caller ignores (nohup) stays ignored.
        for (const int s : kInterruptions)
            if (std::signal(s, OnSignal) == SIG_IGN) std::signal(s, SIG_IGN);
        out = output.file();
    } else if (StandardDescriptorWasClosed(1)) {
        std::fprintf(stderr, "ambimint-convert: cannot write the output: %s\n", std::strerror(EBADF));
        return kCsvExitOutputFailed;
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
    const int threads = command.threads > 0 ? command.threads : std::min(AvailableCores(), kMaxThreads);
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
        std::fprintf(stderr, "ambimint-convert: cannot write %s: %s\n", name.c_str(),
                     std::strerror(summary.outputErrno));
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
    if (const std::string warning = GroupedThousandsWarning(summary, command.ledger.decimalSymbol); !warning.empty())
        std::fprintf(stderr, "ambimint-convert: %s\n", warning.c_str());
    if (summary.failed > 0) {
        std::fprintf(stderr, "ambimint-convert: %s\n", DescribeRecordFailures(summary).c_str());
        return kCsvExitSomeFailed;
    }
    return kCsvExitConverted;
}

}  // namespace ambimint
