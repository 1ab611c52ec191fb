/*
 * Size-capped saves for both libraries, and the factory that builds one worker's pair of
 * libraries.
 */
#include "app/job/libraries.h"

#include "app/job/adapters.h"
#include "platform/files.h"

#include <stdexcept>

namespace app {

int PrimaryLibrary::SaveToFileWithin(const std::string& path, std::int64_t maxBytes) {
    // Returns 1 only when the save reports 1 and the file is no larger than maxBytes; an oversized
    // file is left on disk.
    return SaveToFile(path) == 1 && platform::FileSize(path) <= maxBytes ? 1 : 0;
}

void SecondaryDocument::SaveToFileWithin(const std::string& path, int formFlagMode,
                                         std::int64_t maxBytes) {
    SaveToFile(path, formFlagMode);
    if (platform::FileSize(path) > maxBytes) {
        throw std::length_error("the saved file is larger than its limit");
    }
}

Libraries CreateLibraries(unsigned compactThreads) {
    Libraries libraries;
    libraries.Primary = CreatePrimaryAdapter(compactThreads);
    libraries.Secondary = CreateSecondaryAdapter();
    return libraries;
}

} // namespace app
