/*
 * Decides whether a PDF needs a password by loading it with an empty password in a fresh library
 * instance, which is freed when the function returns.
 */
#include "encryption_probe.h"

#include "app/job/adapters.h"
#include "platform/files.h"

namespace app {

// The facade's last-error code for a rejected password.
constexpr int kPasswordRejected = 404;

bool IsFileEncrypted(const std::string& path, const PrimaryLibraryFactory& create) {
    if (!platform::FileExists(path)) {
        return false;
    }
    const std::unique_ptr<PrimaryLibrary> library = create();
    // A result of 1 means the load worked, so the document's own encryption state decides.
    if (library->LoadFromFile(path, std::string()) == 1) {
        return library->EncryptionState() != 0;
    }
    return library->LastErrorCode() == kPasswordRejected;
}

std::unique_ptr<PrimaryLibrary> CreatePrimaryLibrary() {
    return CreatePrimaryAdapter();
}

} // namespace app
