/*
 * Runs one compression job, either a single file or every file a folder scan finds, each through
 * ProcessFile. ProcessFile decides whether the source must pass through unchanged and settles an
 * existing destination. It then runs the chosen pipeline into a work file in the job's private
 * temporary folder and commits that file over the destination in one step. Shared JobDestinations
 * keep a file from replacing a source or an earlier result of the same job. Run wraps Start with
 * recovery: in folder mode, an error the hook selects gets the failed file copied unchanged, and
 * the batch resumes after it.
 */
#include "app/job/job_engine.h"

#include "app/job/job_settings.h"
#include "app/job/job_view.h"
#include "app/job/library_error.h"
#include "platform/files.h"
#include "platform/text.h"

#include <charconv>

namespace app {
namespace {

// Start puts this in ResumeIndex. Being negative, it skips no file in RunBatch and lets ScanFolder
// report odd entries; being nonzero, it marks the job as started for ErrorHookTakes.
constexpr int kJobRunning = -777;

std::string FileNameOf(const std::string& path) {
    return std::filesystem::path(path).filename().string();
}

// Deletes the per-file working files in the job's folder however ProcessFile ends.
class WorkFiles {
public:
    // Deleting at construction too clears leftovers of an earlier file, since every file uses the
    // same work path inside the job folder.
    explicit WorkFiles(std::string work) : m_work(std::move(work)) { DeleteAll(); }
    ~WorkFiles() { DeleteAll(); }
    WorkFiles(const WorkFiles&) = delete;
    WorkFiles& operator=(const WorkFiles&) = delete;

private:
    void DeleteAll() const noexcept {
        platform::DeleteFileIfExists(m_work);
        platform::DeleteFileIfExists(m_work + ".pdf");
    }
    std::string m_work;
};

// Gives up the job's temporary folder when a run ends, however it ends.
class JobFolderRelease {
public:
    explicit JobFolderRelease(std::optional<platform::JobFolder>& folder) : m_folder(folder) {}
    ~JobFolderRelease() { m_folder.reset(); }
    JobFolderRelease(const JobFolderRelease&) = delete;
    JobFolderRelease& operator=(const JobFolderRelease&) = delete;

private:
    std::optional<platform::JobFolder>& m_folder;
};

} // namespace

JobEngine::JobEngine(const JobSettings& settings, JobView& view, Libraries libraries)
    : m_settings(settings), m_view(view), m_libraries(std::move(libraries)),
      m_primary(m_libraries.Primary.get()),
      m_pipelines(m_libraries.Primary.get(), m_libraries.Secondary.get(), view) {}

JobEngine::~JobEngine() = default;

void JobEngine::Run() {
    const JobFolderRelease release(m_jobFolder);
    std::exception_ptr error;
    try {
        Start();
        return;
    } catch (...) {
        error = std::current_exception();
    }
    // Each recovery moves ResumeIndex past the failed file, so this ends with the batch.
    while (ErrorHookTakes(error)) {
        // The failed file gets an unchanged copy at its destination unless that would clash. The
        // written set is not forgotten between rounds, so earlier results still count as clashes.
        CopyFailedFile();
        m_resumeIndex = m_currentIndex + 1;
        try {
            RunBatch();
            Complete();
            return;
        } catch (...) {
            error = std::current_exception();
        }
    }
    // Reached when the hook declines, which includes every error in single-file mode and with
    // algorithms outside the primary library.
    std::rethrow_exception(error);
}

void JobEngine::Start() {
    const JobFolderRelease release(m_jobFolder);
    m_resumeIndex = kJobRunning;
    // Each run starts with no written destinations, so a rerun may replace its own earlier
    // results.
    m_destinations->ForgetWritten();
    if (m_settings.SourceMode == SourceMode::Folder) {
        RunBatch();
    } else {
        ProcessFile();
    }
    Complete();
}

void JobEngine::Complete() {
    m_view.SetOverallPosition(100);
    if (m_settings.SourceMode == SourceMode::Folder) {
        m_view.SetFilePosition(100);
    }
    m_view.SetStatusText("Completed.");
    m_view.SetBatchText("");
    m_view.JobCompleted();
}

// Opens the source with an empty password to decide whether it must be copied unchanged, filling
// m_sourceClaims on the way; null means compress. The document is released on both paths, also
// when reading the encryption state throws.
const char* JobEngine::PassThroughReason(const std::string& source) {
    const bool primaryPipeline = UsesPrimaryLibrary(FileAlgorithm(m_settings));
    m_sourceClaims = {};
    if (m_primary->LoadFromFile(source, "") == 1) {
        bool encrypted = false;
        try {
            encrypted = m_primary->EncryptionState() != 0;
        } catch (...) {
            m_primary->ReleaseDocument();
            throw;
        }
        m_primary->ReleaseDocument();
        if (encrypted) {
            return FileOutcome::kEncrypted;
        }
        // A signature covers the file's bytes: any rewrite breaks it.
        m_sourceClaims = m_primary->ReadClaims(source);
        return m_sourceClaims.Signed && !m_settings.AllowUnsigning ? FileOutcome::kSigned : nullptr;
    }
    // A rejected password means an encrypted file; any other failure keeps the file away
    // from the primary library's pipelines, while the secondary library may still read it.
    if (m_primary->LastErrorCode() == 404) {
        return FileOutcome::kEncrypted;
    }
    return primaryPipeline ? FileOutcome::kNotReadable : nullptr;
}

std::string JobEngine::OutputFolder() const {
    return platform::WithoutTrailingSeparator(m_settings.OutputLocation);
}

// Single-file mode: the output file's folder. Folder mode: the output folder itself, so that
// a folder removed since it was chosen is made again rather than failing every file.
void JobEngine::EnsureOutputFolder() const {
    if (m_settings.SourceMode == SourceMode::Folder) {
        platform::CreateFolderLevels(OutputFolder());
    } else {
        platform::CreateFolderLevels(std::filesystem::path(OutputFolder()).parent_path());
    }
}

void JobEngine::ProcessFile(const std::string& source) {
    m_view.SetStatusText("Intializing compression engine ...");
    // An empty source means single-file mode's SourceFile. A source missing here skips the
    // pass-through check and goes on to the pipelines.
    const std::string sourcePath = source.empty() ? m_settings.SourceFile : source;
    m_sourceSize = platform::FileSize(sourcePath);
    m_sourceClaims = {};
    const char* passThroughReason =
        platform::FileExists(sourcePath) ? PassThroughReason(sourcePath) : nullptr;
    const bool passThrough = passThroughReason != nullptr;

    // Folder mode keeps the source's file name under the output folder; single-file mode writes to
    // OutputLocation as given.
    const std::string destination = m_settings.SourceMode == SourceMode::Folder
                                        ? OutputFolder() + "/" + FileNameOf(sourcePath)
                                        : m_settings.OutputLocation;
    FileOutcome outcome;
    outcome.Source = sourcePath;
    outcome.Destination = destination;
    outcome.SourceBytes = m_sourceSize;
    outcome.Algorithm = AlgorithmName(FileAlgorithm(m_settings));
    // An existing destination is settled before any work. Skip leaves it, a clash leaves it with
    // the reason, and Ask may leave it; any other policy falls through to replace it.
    if (platform::FileExists(destination)) {
        const auto leaveAlone = [&] {
            outcome.OutputBytes = platform::FileSize(destination);
            outcome.Reason = FileOutcome::kSkippedExists;
            m_view.FileFinished(outcome);
        };
        if (m_settings.ExistingPolicy == ExistingPolicy::Skip) {
            leaveAlone();
            return;
        }
        // Checked before the question, so the user is never asked about a file this job may not
        // replace.
        if (const char* clash = m_destinations->Clash(sourcePath, destination)) {
            m_view.AddReportLine(platform::DisplayText(destination) + " not replaced: " + clash);
            outcome.OutputBytes = platform::FileSize(destination);
            outcome.Reason = std::string("skipped: ") + clash;
            m_view.FileFinished(outcome);
            return;
        }
        if (m_settings.ExistingPolicy == ExistingPolicy::Ask && !m_settings.SuppressPopups &&
            !m_view.AskOverwrite("Overwite Confirmation",
                                 "Destination file \"" + platform::DisplayText(destination) +
                                     "\" already exists. Do you want to overwrite it?")) {
            leaveAlone();
            return;
        }
        // The old destination stays until its replacement is complete and renamed over it.
    }
    EnsureOutputFolder();
    m_view.SetStatusText("Compression in progress ...");

    // Every road writes into the job's own folder first; the destination is replaced in one
    // rename once the file is complete, so a failure or a kill never leaves a part of a file
    // under the destination's name, and no file beside it is touched.
    const std::string work = (JobTempFolder() / "work.pdf").string();
    // Declared before the pipelines run, so work.pdf and work.pdf.pdf are removed on every exit,
    // including an exception from a pipeline or from the commit.
    const WorkFiles workFiles(work);
    m_pipelines.SetSourceClaims(m_sourceClaims);
    if (passThrough) {
        platform::ReplaceWithCopy(sourcePath, destination);
    } else {
        switch (FileAlgorithm(m_settings)) {
        case Algorithm::Flate:
        case Algorithm::RunLength:
            // Passing work as RunDirect's destination makes its output land in the work file too,
            // so every road ends in the same CommitWorkFile.
            m_pipelines.RunDirect(sourcePath, work, work, m_settings.Algorithm, m_settings.Level,
                                  m_settings.AvoidExpansion, m_sourceSize);
            break;
        case Algorithm::UltraExtreme:
            m_pipelines.RunUltraExtreme(sourcePath, work);
            break;
        case Algorithm::Extreme:
            m_pipelines.RunExtreme(sourcePath, work);
            break;
        case Algorithm::Smallest:
            m_pipelines.RunSmallest(sourcePath, work, m_settings.Effort);
            break;
        }
        platform::CommitWorkFile(work, destination);
    }
    // Noted only after a successful write, so later files of the batch see this destination as
    // written by this job.
    m_destinations->NoteWritten(destination);
    m_resultSize = platform::FileSize(destination);
    m_view.AddReportLine(FormatReportLine(FileNameOf(destination), m_sourceSize, m_resultSize));
    outcome.OutputBytes = m_resultSize;
    outcome.Signed = m_sourceClaims.Signed;
    if (passThrough) {
        outcome.Reason = passThroughReason;
        outcome.Winner = FileOutcome::kSourceKept;
    } else {
        outcome.Candidates = m_pipelines.LastCandidates;
        outcome.Winner = m_pipelines.LastWinner;
    }
    m_view.FileFinished(outcome);
}

void JobEngine::RunBatch() {
    // Rescans on every call. m_currentIndex holds the file in work, which Run's recovery reads to
    // know which file failed.
    m_batch.clear();
    ScanFolder(platform::WithoutTrailingSeparator(m_settings.SourceFolder) + "/");
    m_destinations->SetSources(m_batch);
    m_view.SetBatchVisible(true);
    const int count = static_cast<int>(m_batch.size());
    for (int i = 0; i < count; ++i) {
        m_currentIndex = i;
        // Files before ResumeIndex were handled in an earlier round; m_currentIndex is still set
        // for them.
        if (i < m_resumeIndex) {
            continue;
        }
        const platform::ScanEntry entry = m_batch[static_cast<std::size_t>(i)];
        m_view.SetBatchText("Compressing " + platform::DisplayText(entry.FileName) + " [ " +
                            std::to_string(i + 1) + " / " + std::to_string(count) + " ] ...");
        // The position counts the files before this one: the third of eight gets
        // OverallPosition(2, 8) = 25. Primary-library algorithms show it on the overall bar, the
        // others on the file bar.
        const int position = OverallPosition(i, count);
        if (UsesPrimaryLibrary(m_settings.Algorithm)) {
            m_view.SetOverallPosition(position);
        } else {
            m_view.SetFilePosition(position);
        }
        // The view gets a turn before each file; anything it throws leaves the loop and reaches
        // Run.
        m_view.Yield();
        // Only EFileError is handled per file. Any other error leaves the loop and reaches Run,
        // where the error hook may resume after this file.
        try {
            ProcessFile(entry.Path().string());
        } catch (const platform::EFileError& error) {
            // A file that cannot be read or written (a full disk, a file-size limit, a source
            // gone since the scan) fails alone; the old destination is still there.
            ReportFailure(entry.Path().string(), error.what());
        }
        // A stop request is checked only after the file, so the file in work always finishes.
        if (m_stopRequested) {
            break;
        }
    }
}

void JobEngine::ScanFolder(const std::string& folder) {
    // A resumed batch scans again; its odd entries were reported the first time.
    const bool firstScan = m_resumeIndex <= 0;
    // A folder reached updates the batch text, and each entry found gives the view a turn. An
    // entry left out gets a report line and a skipped outcome, but only on the first scan.
    const platform::ScanObserver observer{
        [this](const std::string& reached) {
            m_view.Yield();
            m_view.SetBatchText("Checking ... " + platform::DisplayText(reached));
            m_view.Yield();
        },
        [this](const platform::ScanEntry&) { m_view.Yield(); },
        [this, firstScan](const std::string& path, const std::string& reason) {
            if (!firstScan) {
                return;
            }
            m_view.AddReportLine(platform::DisplayText(path) + " left: " + reason);
            FileOutcome outcome;
            outcome.Source = path;
            outcome.Algorithm = AlgorithmName(FileAlgorithm(m_settings));
            outcome.Reason = "skipped: " + reason;
            m_view.FileFinished(outcome);
        }};
    auto entries = platform::ScanFolder(folder, observer);
    // Appends, which is why RunBatch clears m_batch before scanning.
    m_batch.insert(m_batch.end(), entries.begin(), entries.end());
}

bool JobEngine::ErrorHookTakes(const std::exception_ptr& error) const {
    // The hook applies only to a started folder job whose algorithm uses the primary library. Even
    // then, it applies only when the error's class name contains one of ErrorHookSelects' words.
    const bool started = m_resumeIndex != 0 || m_currentIndex != 0;
    if (!error || !started || m_settings.SourceMode != SourceMode::Folder ||
        !UsesPrimaryLibrary(m_settings.Algorithm)) {
        return false;
    }
    return ErrorHookSelects(ErrorClassName(error));
}

void JobEngine::CopyFailedFile() {
    if (m_currentIndex < 0 || m_currentIndex >= static_cast<int>(m_batch.size())) {
        return;
    }
    const platform::ScanEntry& entry = m_batch[static_cast<std::size_t>(m_currentIndex)];
    const std::string source = entry.Path().string();
    const std::string destination = OutputFolder() + "/" + entry.FileName;
    // A missing source or a clashing destination leaves the failed file without a copy.
    if (!platform::FileExists(source) || m_destinations->Clash(source, destination) != nullptr) {
        return;
    }
    try {
        platform::ReplaceWithCopy(source, destination);
        m_destinations->NoteWritten(destination);
    } catch (const platform::EFileError& error) {
        ReportFailure(source, error.what());
    }
}

std::filesystem::path JobEngine::JobTempFolder() {
    // Made on first use and kept until a JobFolderRelease resets it. Abandoned job folders under
    // the parent are removed first, and the pipelines are pointed at the new folder, so their
    // candidates sit beside work.pdf.
    if (!m_jobFolder) {
        const std::filesystem::path parent =
            m_tempParent.empty() ? platform::TempFolder() : m_tempParent;
        platform::RemoveAbandonedJobFolders(parent);
        m_jobFolder.emplace(parent);
        m_pipelines.SetTempFolder(m_jobFolder->Path());
    }
    return m_jobFolder->Path();
}

// Records a file that failed alone: a report line, plus an outcome whose reason is
// FileOutcome::kFailed followed by the message, with no destination or sizes.
void JobEngine::ReportFailure(const std::string& source, const std::string& message) {
    m_view.AddReportLine(platform::DisplayText(FileNameOf(source)) + " failed: " + message);
    FileOutcome outcome;
    outcome.Source = source;
    outcome.Algorithm = AlgorithmName(FileAlgorithm(m_settings));
    outcome.Reason = FileOutcome::kFailed + message;
    m_view.FileFinished(outcome);
}

std::string FormatReportLine(const std::string& fileName, std::int64_t sourceSize,
                             std::int64_t resultSize) {
    // Example: a.pdf going from 1000 to 750 bytes gives "a.pdf 1000==>750 bytes [25.00%]". Going
    // from 1000 to 1200 gives -20.00, and an empty source gives 0.00.
    const double saving = sourceSize == 0 ? 0.0
                                          : static_cast<double>(sourceSize - resultSize) * 100.0 /
                                                static_cast<double>(sourceSize);
    char percent[64];
    const auto end =
        std::to_chars(percent, percent + sizeof(percent), saving, std::chars_format::fixed, 2).ptr;
    return platform::DisplayText(fileName) + " " + std::to_string(sourceSize) + "==>" +
           std::to_string(resultSize) + " bytes [" + std::string(percent, end) + "%]";
}

// The share index/count as a whole percentage, rounded half to even in integer arithmetic. 1 of 8
// is 12.5 and gives 12, 3 of 8 is 37.5 and gives 38, and 2 of 3 gives 67; a count of zero or less
// gives 0.
int OverallPosition(int index, int count) {
    if (count <= 0) {
        return 0;
    }
    const long long scaled = static_cast<long long>(index) * 100;
    long long quotient = scaled / count;
    const long long twiceRemainder = (scaled % count) * 2;
    if (twiceRemainder > count || (twiceRemainder == count && quotient % 2 != 0)) {
        ++quotient;
    }
    return static_cast<int>(quotient);
}

} // namespace app
