/*
 * Runs a folder job on several worker threads while the calling thread alone speaks to the view.
 * Scan builds one slot per file and links each file to the previous one of the same name. Workers
 * take files through NextFile and run each in their own JobEngine, whose output a WorkerView
 * stores in the slot; Finish marks the slot and wakes waiters. Run's loop passes finished slots to
 * the view in scan order and shows progress until no worker is left. m_mutex guards the slots and
 * counters, and m_viewMutex guards the view.
 */
#include "app/job/parallel_batch.h"

#include "app/job/job_aborted.h"
#include "app/job/job_engine.h"
#include "app/job/job_settings.h"
#include "app/job/job_view.h"
#include "platform/files.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <map>
#include <system_error>

namespace app {

// What a worker's engine shows: kept for the calling thread, which passes it on in scan order.
class WorkerView final : public JobView {
public:
    explicit WorkerView(ParallelBatch& batch) : m_batch(batch) {}

    // Must be called before the engine reports for a file, since Slot() indexes the slot set here.
    void Begin(int index) { m_index = index; }

    void SetStatusText(const std::string&) override {}
    void SetBatchText(const std::string&) override {}
    void SetBatchVisible(bool) override {}
    void SetOverallPosition(int) override {}
    void SetFilePosition(int position) override {
        const std::lock_guard lock(m_batch.m_mutex);
        Slot().FilePosition = position;
    }
    void AddReportLine(const std::string& line) override {
        const std::lock_guard lock(m_batch.m_mutex);
        Slot().ReportLines.push_back(line);
    }
    void FileFinished(const FileOutcome& outcome) override {
        const std::lock_guard lock(m_batch.m_mutex);
        Slot().Outcomes.push_back(outcome);
    }
    // A file in work is given up only when the user insists (JobAborted from the front view).
    void Yield() override {
        // m_abandon is set only when Run's loop catches an error or the batch is destroyed, so
        // only then does this end a file.
        if (m_batch.m_abandon) {
            throw JobAborted("stopped in the middle of a file");
        }
    }
    bool AskOverwrite(const std::string& caption, const std::string& text) override {
        // Holding the view mutex makes questions from several workers come one at a time, and
        // keeps them apart from the calling thread's view calls.
        const std::lock_guard lock(m_batch.m_viewMutex);
        return m_batch.m_view.AskOverwrite(caption, text);
    }

private:
    ParallelBatch::FileSlot& Slot() { return m_batch.m_slots[static_cast<std::size_t>(m_index)]; }

    ParallelBatch& m_batch;
    int m_index = 0;
};

// Example: 3 jobs on 8 cores give 2 threads each, 16 jobs on 8 cores give 1 rather than 0, and
// unknown cores (0) give 1; jobs below 1 count as 1.
unsigned CompactThreadsPerWorker(int jobs, unsigned cores) {
    const unsigned workers = jobs < 1 ? 1U : static_cast<unsigned>(jobs);
    return std::max(1U, cores / workers);
}

ParallelBatch::ParallelBatch(const JobSettings& settings, JobView& view, int jobs,
                             LibraryFactory makeLibraries)
    : m_settings(settings), m_view(view), m_jobs(jobs < 1 ? 1 : jobs),
      m_makeLibraries(std::move(makeLibraries)) {
    if (!m_makeLibraries) {
        const unsigned threads =
            CompactThreadsPerWorker(m_jobs, std::thread::hardware_concurrency());
        m_makeLibraries = [threads] { return CreateLibraries(threads); };
    }
}

ParallelBatch::~ParallelBatch() {
    // Both flags are set before joining, so a worker's next Yield throws and its next NextFile
    // returns -1.
    m_abandon = true;
    m_stopRequested = true;
    JoinWorkers();
}

int ParallelBatch::FilesDone() const {
    const std::lock_guard lock(m_mutex);
    return m_done;
}

void ParallelBatch::Run() {
    Scan();
    {
        const std::lock_guard lock(m_viewMutex);
        m_view.SetBatchVisible(true);
        m_view.SetStatusText("Compression in progress ...");
    }
    // No more workers than files. With no files, none starts, the loop ends at once, and Complete
    // reports the empty batch as completed.
    const int workers = std::min(m_jobs, FileCount());
    // Set before any thread starts, so a worker that ends at once cannot bring the count to zero
    // while others are still to come.
    m_liveWorkers = workers;
    for (int i = 0; i < workers; ++i) {
        m_workers.emplace_back([this] { Work(); });
    }
    try {
        for (;;) {
            EmitFinished();
            ShowProgress();
            {
                const std::lock_guard lock(m_viewMutex);
                // The view's Yield runs on this thread only; whatever it throws goes to the catch
                // below.
                m_view.Yield();
            }
            std::unique_lock lock(m_mutex);
            if (m_liveWorkers == 0) {
                break;
            }
            m_changed.wait_for(lock, std::chrono::milliseconds(100));
        }
    } catch (...) {
        // On any error in the loop, such as JobAborted from the view, the workers give up their
        // files and waiting workers are woken. What finished is still passed on before the error
        // is rethrown.
        m_abandon = true;
        m_stopRequested = true;
        m_changed.notify_all();
        JoinWorkers();
        EmitFinished();
        throw;
    }
    JoinWorkers();
    EmitFinished();
    // Only the first worker error is kept. It is rethrown after every finished file has reached
    // the view, and Complete is then skipped.
    if (m_workerError) {
        std::rethrow_exception(m_workerError);
    }
    Complete();
}

void ParallelBatch::Scan() {
    // The engine's own scan, so the batch list and its texts are those of one thread.
    JobEngine scanner(m_settings, m_view, Libraries{});
    scanner.ScanFolder(platform::WithoutTrailingSeparator(m_settings.SourceFolder) + "/");
    m_entries = scanner.BatchList();
    m_destinations->SetSources(m_entries);
    m_slots.assign(m_entries.size(), FileSlot{});
    std::map<std::string, int> lastWithName;
    // Example: names a, b, a, a at 0 to 3 give slot 2 the predecessor 0 and slot 3 the predecessor
    // 2, so the three a files run one after another.
    for (std::size_t i = 0; i < m_entries.size(); ++i) {
        auto [it, added] = lastWithName.try_emplace(m_entries[i].FileName, static_cast<int>(i));
        if (!added) {
            m_slots[i].PreviousSameName = it->second;
            it->second = static_cast<int>(i);
        }
    }
}

void ParallelBatch::Work() {
    try {
        WorkerView view(*this);
        // A failing library factory throws here, before any file is taken, and the outer catch
        // keeps the first such error and stops the batch.
        JobEngine engine(m_settings, view, m_makeLibraries());
        // Each engine makes its own private folder there, removed when the engine goes.
        if (!m_tempRoot.empty()) {
            engine.SetTempFolder(m_tempRoot);
        }
        engine.ShareDestinations(m_destinations);
        for (int index = NextFile(); index >= 0; index = NextFile()) {
            view.Begin(index);
            const std::string source = m_entries[static_cast<std::size_t>(index)].Path().string();
            try {
                // JobAborted ends this worker with the file marked Abandoned and not counted. Any
                // other error becomes a failed outcome with no report line, and the file still
                // counts as done.
                engine.ProcessFile(source);
            } catch (const JobAborted&) {
                Finish(index, FileState::Abandoned);
                break;
            } catch (const std::exception& error) {
                view.FileFinished(FailedOutcome(index, error.what()));
            } catch (...) {
                view.FileFinished(FailedOutcome(index, "unknown error"));
            }
            Finish(index, FileState::Done);
        }
    } catch (...) {
        const std::lock_guard lock(m_mutex);
        if (!m_workerError) {
            m_workerError = std::current_exception();
        }
        m_stopRequested = true;
    }
    // Reached on every exit. The last worker's decrement lets Run's loop end and lets EmitFinished
    // skip files never run.
    const std::lock_guard lock(m_mutex);
    --m_liveWorkers;
    m_changed.notify_all();
}

// The first waiting file whose same-named predecessor is done; -1 when the worker may end.
// A worker waits while the only files left wait for a same-named file in work.
int ParallelBatch::NextFile() {
    std::unique_lock lock(m_mutex);
    for (;;) {
        if (m_stopRequested) {
            return -1;
        }
        const int count = static_cast<int>(m_slots.size());
        while (m_firstWaiting < count &&
               m_slots[static_cast<std::size_t>(m_firstWaiting)].State != FileState::Waiting) {
            ++m_firstWaiting;
        }
        if (m_firstWaiting == count) {
            return -1;
        }
        for (int i = m_firstWaiting; i < count; ++i) {
            FileSlot& slot = m_slots[static_cast<std::size_t>(i)];
            const int previous = slot.PreviousSameName;
            // A file with a same-named predecessor starts only once that file is Done; a Running
            // or Abandoned predecessor keeps it waiting.
            if (slot.State == FileState::Waiting &&
                (previous < 0 ||
                 m_slots[static_cast<std::size_t>(previous)].State == FileState::Done)) {
                slot.State = FileState::Running;
                ++m_running;
                return i;
            }
        }
        m_changed.wait(lock);
    }
}

void ParallelBatch::Finish(int index, FileState state) {
    const std::lock_guard lock(m_mutex);
    m_slots[static_cast<std::size_t>(index)].State = state;
    --m_running;
    // Only Done counts toward FilesDone, and a failed file is Done too.
    if (state == FileState::Done) {
        ++m_done;
    }
    m_changed.notify_all();
}

// Passes the finished files on in scan order. A stopped batch never starts some files: once
// no worker is left, those gaps are passed over.
void ParallelBatch::EmitFinished() {
    for (;;) {
        FileSlot finished;
        {
            const std::lock_guard lock(m_mutex);
            const int count = static_cast<int>(m_slots.size());
            // Gaps are skipped only when no worker is left. While workers run, output waits for
            // the earliest unfinished file, so it stays in scan order.
            while (m_nextToEmit < count && m_liveWorkers == 0 &&
                   m_slots[static_cast<std::size_t>(m_nextToEmit)].State != FileState::Done) {
                ++m_nextToEmit;
            }
            if (m_nextToEmit == count ||
                m_slots[static_cast<std::size_t>(m_nextToEmit)].State != FileState::Done) {
                return;
            }
            // The slot is moved out under m_mutex and stays marked Done, which NextFile's
            // same-name check reads. The view is then called outside m_mutex, so workers are not
            // held up by it.
            finished = std::move(m_slots[static_cast<std::size_t>(m_nextToEmit)]);
            m_slots[static_cast<std::size_t>(m_nextToEmit)].State = FileState::Done;
            ++m_nextToEmit;
        }
        const std::lock_guard lock(m_viewMutex);
        for (const auto& line : finished.ReportLines) {
            m_view.AddReportLine(line);
        }
        for (const auto& outcome : finished.Outcomes) {
            m_view.FileFinished(outcome);
        }
    }
}

// The batch text names the earliest file in work; the overall position counts finished files
// and goes where a one-thread batch puts it.
void ParallelBatch::ShowProgress() {
    int done = 0;
    int inWork = -1;
    int filePosition = 0;
    {
        const std::lock_guard lock(m_mutex);
        done = m_done;
        for (auto i = static_cast<std::size_t>(m_nextToEmit); i < m_slots.size(); ++i) {
            if (m_slots[i].State == FileState::Running) {
                inWork = static_cast<int>(i);
                filePosition = m_slots[i].FilePosition;
                break;
            }
        }
    }
    const int count = FileCount();
    // Example: 3 of 8 files done gives 38, since 37.5 rounds to even.
    const int overall = OverallPosition(done, count);
    const bool primaryBar = UsesPrimaryLibrary(m_settings.Algorithm);
    const std::lock_guard lock(m_viewMutex);
    // The m_shown fields keep the last values sent, so the view is called only when a value
    // changes.
    if (inWork >= 0 && inWork != m_shownBatchIndex) {
        m_shownBatchIndex = inWork;
        m_view.SetBatchText("Compressing " + m_entries[static_cast<std::size_t>(inWork)].FileName +
                            " [ " + std::to_string(inWork + 1) + " / " + std::to_string(count) +
                            " ] ...");
    }
    if (overall != m_shownOverall) {
        m_shownOverall = overall;
        primaryBar ? m_view.SetOverallPosition(overall) : m_view.SetFilePosition(overall);
    }
    if (primaryBar && inWork >= 0 && filePosition != m_shownFile) {
        m_shownFile = filePosition;
        m_view.SetFilePosition(filePosition);
    }
}

void ParallelBatch::Complete() {
    const std::lock_guard lock(m_viewMutex);
    m_view.SetOverallPosition(100);
    m_view.SetFilePosition(100);
    m_view.SetStatusText("Completed.");
    m_view.SetBatchText("");
    const int done = FilesDone();
    if (done < FileCount()) {
        m_view.JobStopped(done, FileCount());
    } else {
        m_view.JobCompleted();
    }
}

void ParallelBatch::JoinWorkers() {
    for (auto& worker : m_workers) {
        if (worker.joinable()) {
            worker.join();
        }
    }
    m_workers.clear();
}

FileOutcome ParallelBatch::FailedOutcome(int index, const std::string& message) const {
    const platform::ScanEntry& entry = m_entries[static_cast<std::size_t>(index)];
    FileOutcome outcome;
    outcome.Source = entry.Path().string();
    outcome.Destination =
        platform::WithoutTrailingSeparator(m_settings.OutputLocation) + "/" + entry.FileName;
    outcome.Algorithm = AlgorithmName(FileAlgorithm(m_settings));
    outcome.Reason = FileOutcome::kFailed + message;
    return outcome;
}

} // namespace app
