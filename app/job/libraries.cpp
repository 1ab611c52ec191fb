#include "app/job/libraries.h"

#include "app/job/job_settings.h"

namespace app {

Libraries CreateLibraries() {
    // The adapters over the primary facade and the secondary document are added here once
    // those libraries are part of the build.
    return {};
}

std::string MissingLibrary(const JobSettings& settings, const Libraries& libraries) {
    if (!libraries.Primary) {
        return "the primary PDF library is not available yet";
    }
    const bool needsSecondary = settings.SourceMode == 0 && settings.Algorithm != 3;
    if (needsSecondary && !libraries.Secondary) {
        return "the secondary PDF library is not available yet";
    }
    return {};
}

} // namespace app
