#pragma once

#include "app/job/file_outcome.h"
#include "app/job/job_destinations.h"
#include "app/job/libraries.h"

#include <atomic>
#include <condition_variable>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/folder_scan.h"

namespace app {

struct JobSettings;
class JobView;
class WorkerView;

// A folder job that runs several files at once. Each file goes through JobEngine::ProcessFile
// on one of `jobs` threads; each thread has its own engine, its own library instances (from
// the factory) and its own temporary folder. The calling thread alone talks to the view:
// report lines and outcomes come out in scan order, the overall position counts finished
// files. Only the overwrite question is asked from a worker thread, one at a time.
//
// The results equal those of one thread: files with the same name (so the same destination)
// run one after another in scan order, and nothing else is shared between files.
// The compact writer's threads for each of `jobs` workers on `cores` cores (0: unknown): an
// equal share, at least one.
unsigned CompactThreadsPerWorker(int jobs, unsigned cores);

class ParallelBatch {
public:
    using LibraryFactory = std::function<Libraries()>;

    // `settings` (a folder job) and `view` must outlive the batch. `jobs` is at least 1.
    // Without a factory each worker gets the real libraries with its share of the cores for
    // the compact writer, so that `jobs` files at once run no more threads than one file.
    ParallelBatch(const JobSettings& settings, JobView& view, int jobs,
                  LibraryFactory makeLibraries = {});
    ~ParallelBatch();
    ParallelBatch(const ParallelBatch&) = delete;
    ParallelBatch& operator=(const ParallelBatch&) = delete;

    // Scans the source folder and runs every file, then ends as JobEngine::Start does
    // (positions 100, "Completed.", JobView::JobCompleted), or with JobView::JobStopped when a
    // stop request left files undone. A file whose job throws gets a FileOutcome whose reason
    // is "failed: " and the message, and no report line; the other files go on. JobAborted
    // from the view's Yield gives up the files in work (their work files are removed) and is
    // rethrown once every thread has ended. Other errors (a worker's libraries or temporary
    // folder cannot be made) end the batch the same way and are rethrown.
    void Run();

    // No file is started after this; files in work finish. Safe from any thread.
    void RequestStop() { m_stopRequested = true; }

    // Files found by the scan, and files finished so far (done, passed through, left alone or
    // failed).
    int FileCount() const { return static_cast<int>(m_entries.size()); }
    int FilesDone() const;

    // For tests: the folder under which each worker makes its temporary folder (default: the
    // system's temporary folder).
    void SetTempFolder(std::filesystem::path folder) { m_tempRoot = std::move(folder); }

private:
    friend class WorkerView;
    enum class FileState { Waiting, Running, Done, Abandoned };
    struct FileSlot {
        FileState State = FileState::Waiting;
        int PreviousSameName = -1; // must be done before this file starts
        int FilePosition = 0;
        std::vector<std::string> ReportLines;
        std::vector<FileOutcome> Outcomes;
    };

    void Scan();
    void Work();
    int NextFile();
    void Finish(int index, FileState state);
    void EmitFinished();
    void ShowProgress();
    void Complete();
    void JoinWorkers();
    FileOutcome FailedOutcome(int index, const std::string& message) const;

    const JobSettings& m_settings;
    JobView& m_view;
    int m_jobs;
    LibraryFactory m_makeLibraries;
    std::filesystem::path m_tempRoot;
    // Sources and results of the whole batch, which no worker may replace.
    std::shared_ptr<JobDestinations> m_destinations = std::make_shared<JobDestinations>();
    std::vector<platform::ScanEntry> m_entries;

    mutable std::mutex m_mutex; // guards the slots, the cursors and m_workerError
    std::condition_variable m_changed;
    std::vector<FileSlot> m_slots;
    int m_firstWaiting = 0; // no file before this one is waiting
    int m_nextToEmit = 0;   // files before this one have reached the view
    int m_running = 0;
    int m_liveWorkers = 0;
    int m_done = 0;
    std::exception_ptr m_workerError;

    std::mutex m_viewMutex; // one caller of the view at a time
    std::atomic<bool> m_stopRequested{false};
    std::atomic<bool> m_abandon{false};
    std::vector<std::thread> m_workers;
    int m_shownOverall = -1;
    int m_shownFile = -1;
    int m_shownBatchIndex = -1;
};

} // namespace app
