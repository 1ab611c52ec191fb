#pragma once

#include "app/job/job_view.h"

#include <functional>
#include <iosfwd>
#include <string>

namespace cli {

// The program's name at the start of every error line.
inline constexpr const char* kProgramName = "uzeredidiz-cli";

// The job's view on a terminal: report lines and "Completed." (or StopLine) on standard output, a
// one-line progress display on standard error when it is a terminal, the overwrite question on the
// terminal (answered from standard input; anything but y/yes is "No").
class TerminalView final : public app::JobView {
public:
    // `showProgress` draws the progress line; `folderMode` picks which position the bar shows.
    // Answers to the overwrite question are read from `in`.
    TerminalView(std::istream& in, std::ostream& out, std::ostream& err, bool showProgress,
                 bool folderMode);

    // Called from Yield; the front end uses it to pass a Ctrl-C on as a stop request.
    void SetYieldHook(std::function<void()> hook) { m_yieldHook = std::move(hook); }
    // Removes the progress line before an error message is printed.
    void ClearProgress();
    // False keeps report lines and the last line off standard output (it then carries the
    // JSON report); the stop line goes to standard error instead.
    void SetTextReport(bool shown) { m_textReport = shown; }
    // Writes ExplainOutcome under each report line, on standard error.
    void SetExplain(bool explain) { m_explain = explain; }
    // Receives every file's outcome (the JSON report).
    void SetOutcomeHook(std::function<void(const app::FileOutcome&)> hook) {
        m_outcomeHook = std::move(hook);
    }
    // Files whose outcome was a failure so far; each failure is also an error line on
    // standard error naming the source and the cause.
    int FailedFiles() const { return m_failedFiles; }

    void SetStatusText(const std::string& text) override;
    void SetBatchText(const std::string& text) override;
    void SetBatchVisible(bool visible) override;
    void SetOverallPosition(int position) override;
    void SetFilePosition(int position) override;
    void AddReportLine(const std::string& line) override;
    void FileFinished(const app::FileOutcome& outcome) override;
    void Yield() override;
    bool AskOverwrite(const std::string& caption, const std::string& text) override;
    void JobCompleted() override;
    // Prints StopLine(done, count) where a finished job prints "Completed.".
    void JobStopped(int done, int count) override;

    // True once the job ended by a stop request with files left undone.
    bool Stopped() const { return m_stopped; }

private:
    void Draw();

    std::istream& m_in;
    std::ostream& m_out;
    std::ostream& m_err;
    bool m_showProgress;
    bool m_folderMode;
    bool m_drawn = false;
    std::string m_status;
    std::string m_batch;
    int m_overall = 0;
    int m_file = 0;
    std::function<void()> m_yieldHook;
    std::function<void(const app::FileOutcome&)> m_outcomeHook;
    bool m_stopped = false;
    bool m_textReport = true;
    bool m_explain = false;
    int m_failedFiles = 0;
};

// The last line of a job stopped early: "Stopped after 3 of 10 files.".
std::string StopLine(int done, int count);

} // namespace cli
