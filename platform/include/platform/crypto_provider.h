#pragma once

namespace platform {

// Loads OpenSSL's "legacy" (RC4, and MD5 on some builds) and "default" providers once per
// process. Every use of libcrypto in the program calls this first. Throws std::runtime_error
// with a clear message when a provider cannot be loaded; no cipher is ever hand-written.
void EnsureCryptoProviders();

} // namespace platform
