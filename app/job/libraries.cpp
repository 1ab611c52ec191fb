#include "app/job/libraries.h"

#include "app/job/adapters.h"

namespace app {

Libraries CreateLibraries() {
    Libraries libraries;
    libraries.Primary = CreatePrimaryAdapter();
    libraries.Secondary = CreateSecondaryAdapter();
    return libraries;
}

} // namespace app
