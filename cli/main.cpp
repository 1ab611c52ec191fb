// uzeredidiz-cli: the compression job without a display. See UsageText for the command line.

#include "app/job/job_aborted.h"
#include "app/job/job_engine.h"
#include "app/job/libraries.h"
#include "app/job/parallel_batch.h"
#include "arguments.h"
#include "report_json.h"
#include "stop_signals.h"
#include "terminal_view.h"
#include "version.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <functional>
#include <iostream>
#include <thread>
#include <unistd.h>

namespace {

// The exit statuses the help text lists; 130 is the shell's usual status for a process ended by
// SIGINT (128 + 2).
constexpr int kExitDone = 0;
constexpr int kExitFileFailed = 1;
constexpr int kExitUsage = 2;
constexpr int kExitStopped = 130;

// One line on standard error; a newline inside the message would split it.
int Fail(int status, std::string message) {
    // The message is taken by value so it can be edited in place.
    for (char& c : message) {
        if (c == '\n' || c == '\r') {
            c = ' ';
        }
    }
    std::cerr << cli::kProgramName << ": " << message << std::endl;
    return status;
}

// One file at a time per core.
int DefaultJobs() {
    // hardware_concurrency returns 0 when the count is unknown; then one file runs at a time.
    const unsigned cores = std::thread::hardware_concurrency();
    return cores == 0 ? 1 : static_cast<int>(cores);
}

} // namespace

int main(int argc, char** argv) {
    cli::Arguments arguments;
    try {
        // argv[0], the program's name, is left out.
        arguments = cli::ParseArguments(std::vector<std::string>(argv + 1, argv + argc));
        if (arguments.Help) {
            std::cout << cli::UsageText();
            return kExitDone;
        }
        if (arguments.Version) {
            std::cout << cli::VersionText();
            return kExitDone;
        }
        // Inside the same try block, so a missing source or an OUTPUT of the wrong kind also exits
        // with status 2.
        cli::ResolvePaths(arguments);
    } catch (const cli::UsageError& error) {
        return Fail(kExitUsage, std::string(error.what()) + " (see --help)");
    }

    const app::JobSettings& settings = arguments.Settings;
    // Handed on only to JobEngine; the folder path builds its batch without it.
    app::Libraries libraries = app::CreateLibraries();
    std::ofstream jsonFile;
    std::ostream* json = nullptr;
    // "-" sends the JSON lines to standard output. A file name is opened and emptied first, and a
    // file that cannot be opened ends the run with status 2 before any work.
    if (arguments.ReportJson == "-") {
        json = &std::cout;
    } else if (!arguments.ReportJson.empty()) {
        jsonFile.open(arguments.ReportJson, std::ios::binary | std::ios::trunc);
        if (!jsonFile) {
            return Fail(kExitUsage, arguments.ReportJson + ": " + std::strerror(errno));
        }
        json = &jsonFile;
    }

    // Drawn only when standard error is a terminal and --quiet is absent, so redirected error
    // output holds no carriage returns or escape codes.
    const bool showProgress = !arguments.Quiet && ::isatty(STDERR_FILENO) == 1;
    cli::TerminalView view(std::cin, std::cout, std::cerr, showProgress,
                           settings.SourceMode == app::SourceMode::Folder);
    // With the JSON on standard output, the text report is turned off so the two cannot mix.
    view.SetTextReport(json != &std::cout);
    view.SetExplain(arguments.Explain);
    if (json != nullptr) {
        // One flushed line per file, so a reader sees each file as soon as it is done.
        view.SetOutcomeHook([json](const app::FileOutcome& outcome) {
            *json << cli::OutcomeJson(outcome) << std::endl;
        });
    }
    std::function<void()> requestStop;
    int stopsSeen = 0;
    // Compares the signal count with the last one seen, so each signal acts once. The first asks
    // for a stop after the file in work. The second throws JobAborted out of Run.
    view.SetYieldHook([&] {
        const int stops = cli::StopSignalCount();
        if (stops == stopsSeen) {
            return;
        }
        stopsSeen = stops;
        view.ClearProgress();
        if (stops == 1) {
            requestStop();
            std::cerr << cli::kProgramName
                      << ": stopping after the file in work (again to stop at once)" << std::endl;
            return;
        }
        throw app::JobAborted("stopped in the middle of a file");
    });
    cli::InstallStopSignals();
    if (settings.SourceMode == app::SourceMode::Folder) {
        const int jobs = arguments.Jobs > 0 ? arguments.Jobs : DefaultJobs();
        app::ParallelBatch batch(settings, view, jobs);
        // Assigned before Run, so the hook has a target once the job starts yielding.
        requestStop = [&] { batch.RequestStop(); };
        try {
            batch.Run();
        } catch (const app::JobAborted&) {
            view.JobStopped(batch.FilesDone(), batch.FileCount());
            return kExitStopped;
        } catch (const std::exception& error) {
            view.ClearProgress();
            return Fail(kExitFileFailed, settings.SourceFolder + ": " + error.what());
        }
    } else {
        app::JobEngine engine(settings, view, std::move(libraries));
        requestStop = [&] { engine.RequestStop(); };
        try {
            engine.Run();
        } catch (const app::JobAborted&) {
            view.JobStopped(0, 1);
            return kExitStopped;
        } catch (const std::exception& error) {
            // A single-file failure becomes a failed outcome passed to FileFinished, which prints
            // the error line and counts it, so the status below is 1.
            app::FileOutcome failed;
            failed.Source = settings.SourceFile;
            failed.Destination = settings.OutputLocation;
            failed.Algorithm = app::AlgorithmName(app::FileAlgorithm(settings));
            failed.Reason = app::FileOutcome::kFailed + std::string(error.what());
            view.FileFinished(failed);
        }
    }
    // Set by JobStopped, so a job that ended early on a stop request exits with 130.
    if (view.Stopped()) {
        return kExitStopped;
    }
    return view.FailedFiles() > 0 ? kExitFileFailed : kExitDone;
}
