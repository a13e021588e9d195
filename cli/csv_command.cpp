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
#include "cli/csv_options.h"
#include "batch/batch.h"
#include "cli/output_target.h"
#include "cli/options.h"
#include "ledger/ledger.h"
#include "cli/platform.h"
#include "cli/progress.h"
#include "core/rates.h"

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

int RunCsvCommand(const CommandLine& line, const std::vector<std::string_view>& modeSwitches, char decimalSymbol)
{
    CsvOptions command;
    command.decimalSymbol = decimalSymbol;
    if (const std::string problem = ParseCsvOptions(line, modeSwitches, command); !problem.empty())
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
    if (const std::string warning = GroupedThousandsWarning(summary, command.ledger.decimalSymbol); !warning.empty())
        std::fprintf(stderr, "ambimint-convert: %s\n", warning.c_str());
    if (summary.failed > 0) {
        std::fprintf(stderr, "ambimint-convert: %s\n", DescribeRecordFailures(summary).c_str());
        return kCsvExitSomeFailed;
    }
    return kCsvExitConverted;
}

} // namespace ambimint
