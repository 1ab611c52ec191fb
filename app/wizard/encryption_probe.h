#pragma once

#include "app/job/libraries.h"

#include <functional>
#include <memory>
#include <string>

namespace app {

// Makes a fresh primary-library instance.
using PrimaryLibraryFactory = std::function<std::unique_ptr<PrimaryLibrary>()>;

// True when the PDF file at `path` (UTF-8) is encrypted: it loads with the empty password
// into an encrypted document, or its load fails because the password was rejected (404).
// A missing file and one that cannot be read as a PDF count as not encrypted. The instance, and
// with it the loaded document, is freed before returning.
bool IsFileEncrypted(const std::string& path, const PrimaryLibraryFactory& create);

// The primary library of this program, as CreateLibraries plugs it in.
std::unique_ptr<PrimaryLibrary> CreatePrimaryLibrary();

} // namespace app
