#pragma once

#include "app/job/job_destinations.h"
#include "app/job/libraries.h"
#include "app/job/pipelines.h"

#include <cstdint>
#include <exception>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/folder_scan.h"
#include "platform/safe_files.h"

#include <memory>
#include <optional>

namespace app {

struct JobSettings;
class JobView;

// The job of the progress page without its widgets: one file or a whole folder through the
// pipelines, one report line per file, the stop flag and the error hook's recovery. Everything
// runs on the calling thread; the view's Yield is where a user interface can call RequestStop.
class JobEngine {
public:
    // `settings` and `view` must outlive the engine. `libraries` must hold the primary library,
    // and the secondary one when the job reaches it.
    JobEngine(const JobSettings& settings, JobView& view, Libraries libraries);
    ~JobEngine();
    JobEngine(const JobEngine&) = delete;
    JobEngine& operator=(const JobEngine&) = delete;

    // The whole job as the progress page's first timer tick runs it: Start, and for every
    // error that escapes, the error hook (ErrorHookTakes) with its recovery, which copies the
    // failed file unchanged and resumes the batch with the next file. Returns after
    // "Completed."; rethrows an error the hook does not take, leaving the view as it stood.
    void Run();

    // Job start without the hook: ResumeIndex -777, the file or the batch, then the completed
    // state ("Completed.", positions 100, JobView::JobCompleted). Errors escape.
    void Start();

    // The per-file job for `source` (SourceFile when empty): destination, existing-file
    // policy, pass-through of encrypted, signed (unless AllowUnsigning) and unreadable files,
    // pipeline, report line. A source claiming PDF/A or PDF/X keeps it: a candidate that would
    // break the claim is refused like one that reads back differently. A
    // destination that is another source of the job, or that the job wrote earlier, is left
    // with a report line. The result replaces the destination in one rename when complete.
    // Throws platform::EFileError (naming the file and the system's reason) when the source
    // is missing or not a regular file, or a file cannot be written; the old destination is
    // then untouched.
    void ProcessFile(const std::string& source = {});

    // Scans the source folder afresh and runs ProcessFile for every entry from ResumeIndex on,
    // stopping after the file in work when a stop was requested. A file that fails with
    // platform::EFileError gets a report line and a failed outcome, and the batch goes on.
    void RunBatch();

    // Appends the PDF files under `folder` to the batch list (platform::ScanFolder order),
    // showing "Checking ... " and the folder in the batch text.
    void ScanFolder(const std::string& folder);

    // The error hook's decision: true when a folder job of "Extreme", "Ultra Extreme" or
    // "Smallest" has
    // started and ErrorHookSelects the error's class name (ErrorClassName).
    bool ErrorHookTakes(const std::exception_ptr& error) const;

    // Asks the batch to stop after the file in work (the Cancel button).
    void RequestStop() { m_stopRequested = true; }
    bool StopRequested() const { return m_stopRequested; }
    // -777 while a job runs from its first file, otherwise the first batch index still to do.
    int ResumeIndex() const { return m_resumeIndex; }
    // The batch index of the file in work.
    int CurrentIndex() const { return m_currentIndex; }
    const std::vector<platform::ScanEntry>& BatchList() const { return m_batch; }
    // Size of the current file's source and result, in bytes.
    std::int64_t SourceSize() const { return m_sourceSize; }
    std::int64_t ResultSize() const { return m_resultSize; }

    // Where the job makes its private folder for temporary files (default: the system's
    // temporary folder). Folders that killed jobs left there are removed when a job starts.
    void SetTempFolder(const std::filesystem::path& folder) { m_tempParent = folder; }

    // The files this engine must not replace, shared with the other engines of one job (a
    // batch that runs several files at once); each engine has its own until then.
    void ShareDestinations(std::shared_ptr<JobDestinations> destinations) {
        m_destinations = std::move(destinations);
    }

private:
    // Loads the source and reads its claims into m_sourceClaims; the reason to copy it
    // unchanged, or nullptr.
    const char* PassThroughReason(const std::string& source);
    void EnsureOutputFolder() const;
    void Complete();
    void CopyFailedFile();
    std::string OutputFolder() const;
    // The job's private folder, made on first use and removed when Start or Run ends.
    std::filesystem::path JobTempFolder();
    // A report line and an outcome for a file that failed; the batch goes on.
    void ReportFailure(const std::string& source, const std::string& message);

    const JobSettings& m_settings;
    JobView& m_view;
    Libraries m_libraries;
    PrimaryLibrary* m_primary = nullptr;
    Pipelines m_pipelines;
    std::vector<platform::ScanEntry> m_batch;
    bool m_stopRequested = false;
    int m_resumeIndex = 0;
    int m_currentIndex = 0;
    std::int64_t m_sourceSize = 0;
    std::int64_t m_resultSize = 0;
    DocumentClaims m_sourceClaims; // of the file in work; empty when it did not load
    std::filesystem::path m_tempParent;
    std::optional<platform::JobFolder> m_jobFolder;
    std::shared_ptr<JobDestinations> m_destinations = std::make_shared<JobDestinations>();
};

// The report line of one file: "report.pdf 1048576==>524288 bytes [50.00%]". The percentage
// is the saving, negative when the result grew, and 0.00 for an empty source. The text never
// depends on the user's locale.
std::string FormatReportLine(const std::string& fileName, std::int64_t sourceSize,
                             std::int64_t resultSize);

// index * 100 / count rounded to the nearest integer, halves to the even neighbour.
int OverallPosition(int index, int count);

} // namespace app
