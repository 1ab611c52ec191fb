// uzeredidiz-cli: the compression job without a display. See UsageText for the command line.

#include "app/job/job_engine.h"
#include "app/job/libraries.h"
#include "arguments.h"
#include "terminal_view.h"

#include <csignal>
#include <iostream>
#include <unistd.h>

namespace {

constexpr const char* kProgram = "uzeredidiz-cli";
volatile std::sig_atomic_t g_interrupted = 0;

void OnInterrupt(int) {
    g_interrupted = 1;
}

// The first Ctrl-C asks the job to stop after the file in work; a second one ends the
// program at once (the handler resets itself).
void CatchInterrupt() {
    struct sigaction action {};
    action.sa_handler = OnInterrupt;
    action.sa_flags = SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
}

int Fail(int status, const std::string& message) {
    std::cerr << kProgram << ": " << message << std::endl;
    return status;
}

} // namespace

int main(int argc, char** argv) {
    cli::Arguments arguments;
    try {
        arguments = cli::ParseArguments(std::vector<std::string>(argv + 1, argv + argc));
        if (arguments.Help) {
            std::cout << cli::UsageText();
            return 0;
        }
        cli::ResolvePaths(arguments);
    } catch (const cli::UsageError& error) {
        return Fail(2, std::string(error.what()) + " (see --help)");
    }

    const app::JobSettings& settings = arguments.Settings;
    app::Libraries libraries = app::CreateLibraries();
    const std::string missing = app::MissingLibrary(settings, libraries);
    if (!missing.empty()) {
        return Fail(2, "cannot compress: " + missing);
    }

    const bool showProgress = !arguments.Quiet && ::isatty(STDERR_FILENO) == 1;
    cli::TerminalView view(std::cin, std::cout, std::cerr, showProgress, settings.SourceMode == 1);
    app::JobEngine engine(settings, view, std::move(libraries));
    bool stopAnnounced = false;
    view.SetYieldHook([&] {
        if (g_interrupted != 0 && !stopAnnounced) {
            stopAnnounced = true;
            engine.RequestStop();
            view.ClearProgress();
            std::cerr << kProgram << ": stopping after the file in work" << std::endl;
        }
    });
    CatchInterrupt();
    try {
        engine.Run();
    } catch (const std::exception& error) {
        view.ClearProgress();
        return Fail(1, error.what());
    }
    return g_interrupted != 0 ? 130 : 0;
}
