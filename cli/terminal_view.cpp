/*
 * Presents a job on a terminal. The job calls the JobView overrides, which store progress values
 * and redraw one status line on standard error. Report lines, warnings and explanations are
 * printed above that line. Each printed line is framed by ClearProgress and Draw, so the progress
 * line is erased first and redrawn last. Hooks set by the front end receive each outcome and each
 * yield.
 */
#include "terminal_view.h"

#include "explain.h"

#include <algorithm>
#include <cstring>
#include <iostream>
#include <sys/ioctl.h>
#include <unistd.h>

namespace cli {
namespace {

constexpr int kBarWidth = 20;

// Falls back to 80 columns when standard error is not a terminal or reports no width.
std::size_t TerminalWidth() {
    winsize size{};
    if (::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) {
        return size.ws_col;
    }
    return 80;
}

} // namespace

TerminalView::TerminalView(std::istream& in, std::ostream& out, std::ostream& err,
                           bool showProgress, bool folderMode)
    : m_in(in), m_out(out), m_err(err), m_showProgress(showProgress), m_folderMode(folderMode) {}

// "\r\033[K" returns to the start of the line and erases it; nothing is written when no progress
// line is on screen.
void TerminalView::ClearProgress() {
    if (m_drawn) {
        m_err << "\r\033[K" << std::flush;
        m_drawn = false;
    }
}

// Folder jobs show the batch position on the bar and the file's position as a number; a
// single file shows the pipeline's position.
void TerminalView::Draw() {
    if (!m_showProgress) {
        return;
    }
    const int barPosition = std::clamp(m_folderMode ? m_overall : m_file, 0, 100);
    // At 45 percent, 45 * 20 / 100 gives 9 '#' and 11 '.'; integer division rounds down, so the
    // bar is full only at 100.
    const int filled = barPosition * kBarWidth / 100;
    std::string line = "[" + std::string(static_cast<std::size_t>(filled), '#') +
                       std::string(static_cast<std::size_t>(kBarWidth - filled), '.') + "] " +
                       std::to_string(barPosition) + "%";
    if (m_folderMode) {
        line += " (file " + std::to_string(m_file) + "%) " + m_batch;
    }
    if (!m_status.empty()) {
        line += " " + m_status;
    }
    const std::size_t width = TerminalWidth();
    // Cut one column short of the width so the line never wraps, which would leave a piece of it
    // behind after the next redraw.
    if (line.size() >= width) {
        line.resize(width - 1);
    }
    m_err << "\r\033[K" << line << std::flush;
    m_drawn = true;
}

void TerminalView::SetStatusText(const std::string& text) {
    m_status = text;
    Draw();
}

void TerminalView::SetBatchText(const std::string& text) {
    m_batch = text;
    Draw();
}

void TerminalView::SetBatchVisible(bool) {}

void TerminalView::SetOverallPosition(int position) {
    m_overall = position;
    Draw();
}

void TerminalView::SetFilePosition(int position) {
    m_file = position;
    Draw();
}

void TerminalView::AddReportLine(const std::string& line) {
    if (!m_textReport) {
        return;
    }
    ClearProgress();
    m_out << line << std::endl;
    Draw();
}

void TerminalView::FileFinished(const app::FileOutcome& outcome) {
    if (outcome.Failed()) {
        ++m_failedFiles;
        std::string line = std::string(kProgramName) + ": " + outcome.Source + ": " +
                           outcome.Reason.substr(std::strlen(app::FileOutcome::kFailed));
        std::replace(line.begin(), line.end(), '\n', ' ');
        ClearProgress();
        m_err << line << std::endl;
        Draw();
    }
    if (outcome.SignatureBroken()) {
        ClearProgress();
        m_err << kProgramName << ": warning: " << outcome.Source
              << ": signed; the signature is not valid in " << outcome.Destination << std::endl;
        Draw();
    }
    if (m_outcomeHook) {
        m_outcomeHook(outcome);
    }
    if (m_explain) {
        ClearProgress();
        m_err << "  " << ExplainOutcome(outcome) << std::endl;
        Draw();
    }
}

void TerminalView::Yield() {
    if (m_yieldHook) {
        m_yieldHook();
    }
}

bool TerminalView::AskOverwrite(const std::string& caption, const std::string& text) {
    ClearProgress();
    m_err << caption << ": " << text << " [y/N] " << std::flush;
    std::string answer;
    // At end of input the answer stays empty and so counts as No; the newline ends the unanswered
    // prompt line.
    if (!std::getline(m_in, answer)) {
        m_err << '\n';
        answer.clear();
    }
    Draw();
    return answer == "y" || answer == "Y" || answer == "yes" || answer == "Yes" || answer == "YES";
}

void TerminalView::JobCompleted() {
    ClearProgress();
    if (m_textReport) {
        m_out << "Completed." << std::endl;
    }
}

// Sets m_stopped, which main reads to exit with 130; with JSON on standard output, the stop line
// goes to standard error instead.
void TerminalView::JobStopped(int done, int count) {
    ClearProgress();
    m_stopped = true;
    (m_textReport ? m_out : m_err) << StopLine(done, count) << std::endl;
}

std::string StopLine(int done, int count) {
    // A count of zero or less gets its own sentence; a count of one is singular, as in "Stopped
    // after 0 of 1 file.".
    if (count <= 0) {
        return "Stopped before any file was found.";
    }
    return "Stopped after " + std::to_string(done) + " of " + std::to_string(count) +
           (count == 1 ? " file." : " files.");
}

} // namespace cli
