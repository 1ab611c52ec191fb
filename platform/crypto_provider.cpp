#include "platform/crypto_provider.h"

#include <mutex>
#include <openssl/provider.h>
#include <stdexcept>
#include <string>

namespace platform {
namespace {

struct Providers {
    OSSL_PROVIDER* Legacy = nullptr;
    OSSL_PROVIDER* Default = nullptr;
    std::string Error;

    Providers() {
        // Once a provider is loaded explicitly the default one is no longer loaded
        // implicitly, so both are loaded here.
        Default = OSSL_PROVIDER_load(nullptr, "default");
        Legacy = OSSL_PROVIDER_load(nullptr, "legacy");
        if (Default == nullptr) {
            Error = "OpenSSL's default provider could not be loaded";
        } else if (Legacy == nullptr) {
            Error = "OpenSSL's legacy provider (needed for RC4) could not be loaded; "
                    "install libssl3 with its ossl-modules/legacy.so";
        }
    }
};

} // namespace

void EnsureCryptoProviders() {
    // Loaded once and kept for the life of the process.
    static const Providers providers;
    if (!providers.Error.empty()) {
        throw std::runtime_error(providers.Error);
    }
}

} // namespace platform
