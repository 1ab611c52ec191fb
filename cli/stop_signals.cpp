#include "stop_signals.h"

#include <csignal>

namespace cli {
namespace {

volatile std::sig_atomic_t g_stopSignals = 0;

void OnStopSignal(int signal) {
    if (g_stopSignals >= 2) {
        // The user insists: leave with the signal's own status, without running any cleanup.
        std::signal(signal, SIG_DFL);
        std::raise(signal);
        return;
    }
    g_stopSignals = g_stopSignals + 1;
}

} // namespace

void InstallStopSignals() {
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    std::signal(SIGXFSZ, SIG_IGN);
}

int StopSignalCount() {
    return g_stopSignals;
}

} // namespace cli
