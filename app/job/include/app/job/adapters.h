#pragma once

#include "app/job/libraries.h"

#include <memory>

namespace app {

// The real libraries behind the engine's interfaces.
std::unique_ptr<PrimaryLibrary> CreatePrimaryAdapter();
std::unique_ptr<SecondaryDocument> CreateSecondaryAdapter();

} // namespace app
