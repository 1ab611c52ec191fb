#pragma once

#include "app/job/file_outcome.h"

#include <string>

namespace app {

// What the job engine shows while it runs. The progress page and the command-line front end
// both implement it; the engine never touches a widget.
class JobView {
public:
    virtual ~JobView() = default;

    virtual void SetStatusText(const std::string& text) = 0; // the status label (Label3)
    virtual void SetBatchText(const std::string& text) = 0;  // the batch label (Label4)
    virtual void SetBatchVisible(bool visible) = 0;          // Label4 and AdvProgress2 shown
    virtual void SetOverallPosition(int position) = 0;       // AdvProgress1, 0..100
    virtual void SetFilePosition(int position) = 0;          // AdvProgress2, 0..100
    virtual void AddReportLine(const std::string& line) = 0; // one line per finished file
    // What became of a file, after its report line; also for a file left alone because its
    // destination exists, which has no report line. The default does nothing.
    virtual void FileFinished(const FileOutcome& outcome) { (void)outcome; }
    // Lets pending user-interface work run (repaint, Cancel); may set the stop flag.
    virtual void Yield() = 0;
    // The overwrite question for an existing destination; true means "Yes".
    virtual bool AskOverwrite(const std::string& caption, const std::string& text) = 0;
    // The job reached its completed state (status "Completed." is already set): "Finish"
    // replaces "Cancel", the batch label is hidden and the report is shown when ShowReport is
    // set. The default does nothing.
    virtual void JobCompleted() {}
    // A stop request ended a folder job with files left undone: `done` of `count` files were
    // handled. The status text is "Completed." as for a finished job, and the default treats
    // it like one.
    virtual void JobStopped(int done, int count) {
        (void)done;
        (void)count;
        JobCompleted();
    }
};

} // namespace app
