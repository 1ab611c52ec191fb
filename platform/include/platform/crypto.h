#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

// Thin wrappers over OpenSSL 3 libcrypto (EVP): the digests and ciphers of the PDF standard
// security handler, shared by both PDF libraries. Every function takes and returns bytes as
// std::string; none of them throws on bad input (a cipher that cannot run gives an empty
// result). Each call makes sure the crypto providers are loaded (RC4 lives in the legacy
// provider); if they cannot be loaded, std::runtime_error from EnsureCryptoProviders escapes.
namespace platform {

// Digests of the whole input.
std::string Md5(std::string_view data);
std::string Sha256(std::string_view data);
std::string Sha384(std::string_view data);
std::string Sha512(std::string_view data);

// Incremental MD5 for inputs made of several parts.
class Md5Digest {
public:
    Md5Digest();
    ~Md5Digest();
    Md5Digest(const Md5Digest&) = delete;
    Md5Digest& operator=(const Md5Digest&) = delete;
    void Update(std::string_view data);
    // The 16-byte digest; the object is spent afterwards.
    std::string Final();

private:
    struct Context;
    std::unique_ptr<Context> m_context;
};

// RC4 with a key of any length from 1 to 256 bytes; RC4 is its own inverse. An empty or
// over-long key gives an empty result.
std::string Rc4(std::string_view key, std::string_view data);

// AES in CBC mode without padding, for 16-byte (AES-128) and 32-byte (AES-256) keys and a
// 16-byte IV. The data must be a whole number of 16-byte blocks; otherwise, or for any other
// key or IV size, the result is empty.
std::string AesCbcEncrypt(std::string_view key, std::string_view iv, std::string_view data);
std::string AesCbcDecrypt(std::string_view key, std::string_view iv, std::string_view data);

// The one place where bytes of a std::string become unsigned char for libcrypto.
inline const unsigned char* AsBytes(std::string_view data) {
    return reinterpret_cast<const unsigned char*>(data.data());
}

} // namespace platform
