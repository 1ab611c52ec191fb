#include "app/job/libraries.h"

#include "app/job/adapters.h"
#include "app/job/job_settings.h"

namespace app {

Libraries CreateLibraries() {
    Libraries libraries;
#ifdef UZ_HAVE_PDFCORE
    libraries.Primary = CreatePrimaryAdapter();
#endif
#ifdef UZ_HAVE_PDFALT
    libraries.Secondary = CreateSecondaryAdapter();
#endif
    return libraries;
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
