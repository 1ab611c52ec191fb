#include "app/job/job_engine.h"

#include "app/job/job_settings.h"
#include "app/job/job_view.h"
#include "pdfalt/errors.h"
#include "platform/files.h"

#include <charconv>
#include <new>
#include <stdexcept>

namespace app {
namespace {

constexpr int kJobRunning = -777;

std::string FileNameOf(const std::string& path) {
    return std::filesystem::path(path).filename().string();
}

// Deletes the per-file working files however ProcessFile ends.
class WorkFiles {
public:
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

} // namespace

JobEngine::JobEngine(const JobSettings& settings, JobView& view, Libraries libraries)
    : m_settings(settings), m_view(view), m_libraries(std::move(libraries)),
      m_primary(m_libraries.Primary.get()),
      m_pipelines(m_libraries.Primary.get(), m_libraries.Secondary.get(), view) {}

JobEngine::~JobEngine() = default;

void JobEngine::Run() {
    std::exception_ptr error;
    try {
        Start();
        return;
    } catch (...) {
        error = std::current_exception();
    }
    // Each recovery moves ResumeIndex past the failed file, so this ends with the batch.
    while (ErrorHookTakes(error)) {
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
    std::rethrow_exception(error);
}

void JobEngine::Start() {
    const std::string missing = MissingLibrary(m_settings, m_libraries);
    if (!missing.empty()) {
        throw std::logic_error(missing);
    }
    m_resumeIndex = kJobRunning;
    if (m_settings.SourceMode == 1) {
        RunBatch();
    } else {
        ProcessFile();
    }
    Complete();
}

void JobEngine::Complete() {
    m_view.SetOverallPosition(100);
    if (m_settings.SourceMode == 1) {
        m_view.SetFilePosition(100);
    }
    m_view.SetStatusText("Completed.");
    m_view.SetBatchText("");
    m_view.JobCompleted();
}

const char* JobEngine::PassThroughReason(const std::string& source) {
    if (m_primary == nullptr) {
        throw std::logic_error(MissingLibrary(m_settings, m_libraries));
    }
    const bool primaryPipeline = m_settings.SourceMode == 1 || m_settings.Algorithm >= 3;
    if (m_primary->LoadFromFile(source, "") == 1) {
        bool encrypted = false;
        try {
            encrypted = m_primary->EncryptionState() != 0;
        } catch (...) {
            m_primary->ReleaseDocument();
            throw;
        }
        m_primary->ReleaseDocument();
        return encrypted ? FileOutcome::kEncrypted : nullptr;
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
    if (m_settings.SourceMode == 1) {
        platform::CreateFolderLevels(OutputFolder());
    } else {
        platform::CreateFolderLevels(std::filesystem::path(OutputFolder()).parent_path());
    }
}

void JobEngine::ProcessFile(const std::string& source) {
    m_view.SetStatusText("Intializing compression engine ...");
    const std::string sourcePath = source.empty() ? m_settings.SourceFile : source;
    m_sourceSize = platform::FileSize(sourcePath);
    const char* passThroughReason =
        platform::FileExists(sourcePath) ? PassThroughReason(sourcePath) : nullptr;
    const bool passThrough = passThroughReason != nullptr;

    const std::string destination = m_settings.SourceMode == 1
                                        ? OutputFolder() + "/" + FileNameOf(sourcePath)
                                        : m_settings.OutputLocation;
    FileOutcome outcome;
    outcome.Source = sourcePath;
    outcome.Destination = destination;
    outcome.SourceBytes = m_sourceSize;
    outcome.Algorithm = AlgorithmName(m_settings.SourceMode, m_settings.Algorithm);
    if (platform::FileExists(destination)) {
        const auto leaveAlone = [&] {
            outcome.OutputBytes = platform::FileSize(destination);
            outcome.Reason = FileOutcome::kSkippedExists;
            m_view.FileFinished(outcome);
        };
        if (m_settings.ExistingPolicy == 0) {
            leaveAlone();
            return;
        }
        if (m_settings.ExistingPolicy == 2 && !m_settings.SuppressPopups &&
            !m_view.AskOverwrite("Overwite Confirmation",
                                 "Destination file \"" + destination +
                                     "\" already exists. Do you want to overwrite it?")) {
            leaveAlone();
            return;
        }
        if (!platform::SamePath(sourcePath, destination)) {
            platform::DeleteFileIfExists(destination);
        }
    }
    const std::string work = destination + ".tmp";
    const WorkFiles workFiles(work);
    EnsureOutputFolder();
    m_view.SetStatusText("Compression in progress ...");

    if (passThrough) {
        platform::CopyFileReplacing(sourcePath, destination);
    } else if (m_settings.SourceMode == 0 &&
               (m_settings.Algorithm == 1 || m_settings.Algorithm == 2)) {
        m_pipelines.RunDirect(sourcePath, destination, work, m_settings.Algorithm, m_settings.Level,
                              m_settings.AvoidExpansion, m_sourceSize);
    } else {
        if (m_settings.SourceMode == 0 && m_settings.Algorithm == 4) {
            m_pipelines.RunUltraExtreme(sourcePath, work);
        } else {
            m_pipelines.RunExtreme(sourcePath, work);
        }
        // One rename: when source and destination are the same file, the source stays whole
        // until its replacement is complete.
        platform::MoveFileReplacing(work, destination);
    }
    m_resultSize = platform::FileSize(destination);
    m_view.AddReportLine(FormatReportLine(FileNameOf(destination), m_sourceSize, m_resultSize));
    outcome.OutputBytes = m_resultSize;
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
    m_batch.clear();
    ScanFolder(platform::WithoutTrailingSeparator(m_settings.SourceFolder) + "/");
    m_view.SetBatchVisible(true);
    const int count = static_cast<int>(m_batch.size());
    for (int i = 0; i < count; ++i) {
        m_currentIndex = i;
        if (i < m_resumeIndex) {
            continue;
        }
        const platform::ScanEntry entry = m_batch[static_cast<std::size_t>(i)];
        m_view.SetBatchText("Compressing " + entry.FileName + " [ " + std::to_string(i + 1) +
                            " / " + std::to_string(count) + " ] ...");
        const int position = OverallPosition(i, count);
        if (m_settings.Algorithm == 3 || m_settings.Algorithm == 4) {
            m_view.SetOverallPosition(position);
        } else {
            m_view.SetFilePosition(position);
        }
        m_view.Yield();
        ProcessFile(entry.Path().string());
        if (m_stopRequested) {
            break;
        }
    }
}

void JobEngine::ScanFolder(const std::string& folder) {
    const platform::ScanObserver observer{[this](const std::string& reached) {
                                              m_view.Yield();
                                              m_view.SetBatchText("Checking ... " + reached);
                                              m_view.Yield();
                                          },
                                          [this](const platform::ScanEntry&) { m_view.Yield(); }};
    auto entries = platform::ScanFolder(folder, observer);
    m_batch.insert(m_batch.end(), entries.begin(), entries.end());
}

bool JobEngine::ErrorHookTakes(const std::exception_ptr& error) const {
    const bool started = m_resumeIndex != 0 || m_currentIndex != 0;
    if (!error || !started || m_settings.SourceMode != 1 ||
        (m_settings.Algorithm != 3 && m_settings.Algorithm != 4)) {
        return false;
    }
    try {
        std::rethrow_exception(error);
    } catch (const pdfalt::EZCompressionError&) {
        return true;
    } catch (const pdfalt::EZDecompressionError&) {
        return true;
    } catch (const std::bad_alloc&) {
        return true;
    } catch (...) {
        return false;
    }
}

void JobEngine::CopyFailedFile() const {
    if (m_currentIndex < 0 || m_currentIndex >= static_cast<int>(m_batch.size())) {
        return;
    }
    const platform::ScanEntry& entry = m_batch[static_cast<std::size_t>(m_currentIndex)];
    if (platform::FileExists(entry.Path())) {
        platform::CopyFileReplacing(entry.Path(), OutputFolder() + "/" + entry.FileName);
    }
}

std::string FormatReportLine(const std::string& fileName, std::int64_t sourceSize,
                             std::int64_t resultSize) {
    const double saving = sourceSize == 0 ? 0.0
                                          : static_cast<double>(sourceSize - resultSize) * 100.0 /
                                                static_cast<double>(sourceSize);
    char percent[64];
    const auto end =
        std::to_chars(percent, percent + sizeof(percent), saving, std::chars_format::fixed, 2).ptr;
    return fileName + " " + std::to_string(sourceSize) + "==>" + std::to_string(resultSize) +
           " bytes [" + std::string(percent, end) + "%]";
}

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
