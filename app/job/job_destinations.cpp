/*
 * Tracks, by file identity rather than by path, which files are this job's sources and which
 * destinations it has written, so that one file is not replaced by another's result; a mutex lets
 * parallel workers share one instance.
 */
#include "app/job/job_destinations.h"

#include "platform/files.h"

namespace app {

void JobDestinations::SetSources(const std::vector<platform::ScanEntry>& sources) {
    std::set<platform::FileIdentity> identities;
    for (const platform::ScanEntry& entry : sources) {
        // An entry whose identity cannot be read is left out and so never counts as a source.
        if (const auto identity = platform::IdentityOf(entry.Path())) {
            identities.insert(*identity);
        }
    }
    const std::lock_guard lock(m_mutex);
    m_sources = std::move(identities);
}

void JobDestinations::ForgetWritten() {
    const std::lock_guard lock(m_mutex);
    m_written.clear();
}

const char* JobDestinations::Clash(const std::filesystem::path& source,
                                   const std::filesystem::path& destination) const {
    // A destination with no identity, such as one that does not exist yet, never clashes; a file
    // written earlier in this job clashes, and a source clashes only when it is not this file's
    // own source.
    const auto identity = platform::IdentityOf(destination);
    if (!identity) {
        return nullptr;
    }
    const std::lock_guard lock(m_mutex);
    if (m_written.count(*identity) != 0) {
        return "this job wrote it from another source";
    }
    if (m_sources.count(*identity) != 0 && !platform::SamePath(source, destination)) {
        return "it is a source of this job";
    }
    return nullptr;
}

void JobDestinations::NoteWritten(const std::filesystem::path& destination) {
    if (const auto identity = platform::IdentityOf(destination)) {
        const std::lock_guard lock(m_mutex);
        m_written.insert(*identity);
    }
}

} // namespace app
