#pragma once

#include <filesystem>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "platform/folder_scan.h"
#include "platform/safe_files.h"

namespace app {

// The files one job must not replace: its sources and the results it has written. Files are
// told apart by identity (platform::IdentityOf), so a link or another spelling of a name
// changes nothing. Safe to share between the threads of one job.
class JobDestinations {
public:
    // The job's sources, as the last folder scan found them.
    void SetSources(const std::vector<platform::ScanEntry>& sources);
    // Forgets the results written (a new job starts).
    void ForgetWritten();
    // Why `destination` must not be replaced by the result of `source`, or nullptr: this job
    // wrote it from another source, or it is another source of this job. Compressing a file in
    // its own place is allowed.
    const char* Clash(const std::filesystem::path& source,
                      const std::filesystem::path& destination) const;
    // Records a result the job has written.
    void NoteWritten(const std::filesystem::path& destination);

private:
    mutable std::mutex m_mutex;
    std::set<platform::FileIdentity> m_sources;
    std::set<platform::FileIdentity> m_written;
};

} // namespace app
