#pragma once

#include "app/job/libraries.h"

#include <memory>

namespace app {

// The real libraries behind the engine's interfaces. `compactThreads` is as for
// CreateLibraries.
std::unique_ptr<PrimaryLibrary> CreatePrimaryAdapter(unsigned compactThreads = 0);
std::unique_ptr<SecondaryDocument> CreateSecondaryAdapter();

} // namespace app
