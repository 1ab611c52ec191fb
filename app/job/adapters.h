#pragma once

#include "app/job/libraries.h"

#include <memory>

namespace app {

// The real libraries behind the engine's interfaces. Each is compiled only when its library is
// part of the build (CreateLibraries leaves the slot empty otherwise).
std::unique_ptr<PrimaryLibrary> CreatePrimaryAdapter();
std::unique_ptr<SecondaryDocument> CreateSecondaryAdapter();

} // namespace app
