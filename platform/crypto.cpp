/*
 * Wraps OpenSSL's EVP interface for MD5, SHA-256/384/512, RC4 and AES-CBC without padding, taking
 * and returning raw bytes as strings, with an empty string meaning failure. Each algorithm is
 * fetched once into a function-local static, after EnsureCryptoProviders has loaded the providers;
 * when that throws, the static stays unset and later calls throw again. Md5Digest feeds data in
 * pieces through Update and one Final, carrying any failure in its Ok flag so a failed step turns
 * the result empty. RunCipher serves both RC4 and AES once each has set up its context.
 */
#include "platform/crypto.h"

#include "platform/crypto_provider.h"

#include <algorithm>
#include <memory>
#include <openssl/evp.h>

namespace platform {
namespace {

// Algorithms are fetched once and kept for the life of the process: fetching is far more
// expensive than one use, and the iterated hash of revision 6 runs dozens of ciphers.
const EVP_MD* FetchDigest(const char* name) {
    // Providers must be loaded before any fetch, and this call throws when they could not be.
    EnsureCryptoProviders();
    return EVP_MD_fetch(nullptr, name, nullptr);
}

const EVP_CIPHER* FetchCipher(const char* name) {
    EnsureCryptoProviders();
    return EVP_CIPHER_fetch(nullptr, name, nullptr);
}

const EVP_MD* Md5Algorithm() {
    static const EVP_MD* md = FetchDigest("MD5");
    return md;
}

struct CipherContextFree {
    void operator()(EVP_CIPHER_CTX* context) const { EVP_CIPHER_CTX_free(context); }
};
using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, CipherContextFree>;

std::string Digest(const EVP_MD* md, std::string_view data) {
    if (md == nullptr) {
        return {};
    }
    // The buffer fits the largest digest, and length reports the real size, for example 16 bytes
    // for MD5 or 32 for SHA-256.
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(data.data(), data.size(), out, &length, md, nullptr) != 1) {
        return {};
    }
    return std::string(reinterpret_cast<const char*>(out), length);
}

// Runs an initialised context over the data; empty on any failure.
std::string RunCipher(EVP_CIPHER_CTX* context, std::string_view data) {
    // Room for one extra block, because update and final together may emit up to a block more than
    // they were given. With padding off, or with RC4, the output is as long as the input, and the
    // resize below trims the slack.
    std::string out(data.size() + EVP_MAX_BLOCK_LENGTH, '\0');
    auto* target = reinterpret_cast<unsigned char*>(out.data());
    int written = 0;
    std::size_t total = 0;
    // EVP lengths are int; our inputs are whole PDF streams, so feed them in slices.
    constexpr std::size_t kSlice = 1u << 30;
    // Each slice of at most 1 GiB fits the int length, and total moves past what was written, so
    // the slices' output lands back to back.
    for (std::size_t offset = 0; offset < data.size(); offset += kSlice) {
        const std::size_t piece = std::min(kSlice, data.size() - offset);
        if (EVP_CipherUpdate(context, target + total, &written, AsBytes(data) + offset,
                             static_cast<int>(piece)) != 1) {
            return {};
        }
        total += static_cast<std::size_t>(written);
    }
    // With padding off this fails on a partial final block, which AesCbc has already ruled out by
    // requiring whole 16-byte blocks.
    if (EVP_CipherFinal_ex(context, target + total, &written) != 1) {
        return {};
    }
    total += static_cast<std::size_t>(written);
    out.resize(total);
    return out;
}

// The key length picks the variant: 16 bytes for AES-128 and 32 for AES-256, and anything else is
// refused. Padding is turned off, so decrypting leaves any padding in the output for the caller to
// strip. encrypt is 1 to encrypt and 0 to decrypt.
std::string AesCbc(std::string_view key, std::string_view iv, std::string_view data, int encrypt) {
    static const EVP_CIPHER* aes128 = FetchCipher("AES-128-CBC");
    static const EVP_CIPHER* aes256 = FetchCipher("AES-256-CBC");
    const EVP_CIPHER* cipher = key.size() == 16 ? aes128 : (key.size() == 32 ? aes256 : nullptr);
    if (cipher == nullptr || iv.size() != 16 || data.size() % 16 != 0) {
        return {};
    }
    CipherContext context(EVP_CIPHER_CTX_new());
    if (!context ||
        EVP_CipherInit_ex2(context.get(), cipher, AsBytes(key), AsBytes(iv), encrypt, nullptr) !=
            1 ||
        EVP_CIPHER_CTX_set_padding(context.get(), 0) != 1) {
        return {};
    }
    return RunCipher(context.get(), data);
}

} // namespace

struct Md5Digest::Context {
    EVP_MD_CTX* Digest = nullptr;
    bool Ok = false;
};

// Ok is false when the context, the MD5 fetch or the init fails; Update then does nothing and
// Final returns empty.
Md5Digest::Md5Digest() : m_context(std::make_unique<Context>()) {
    m_context->Digest = EVP_MD_CTX_new();
    m_context->Ok = m_context->Digest != nullptr && Md5Algorithm() != nullptr &&
                    EVP_DigestInit_ex2(m_context->Digest, Md5Algorithm(), nullptr) == 1;
}

Md5Digest::~Md5Digest() {
    EVP_MD_CTX_free(m_context->Digest);
}

void Md5Digest::Update(std::string_view data) {
    if (m_context->Ok) {
        m_context->Ok = EVP_DigestUpdate(m_context->Digest, data.data(), data.size()) == 1;
    }
}

std::string Md5Digest::Final() {
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (!m_context->Ok || EVP_DigestFinal_ex(m_context->Digest, out, &length) != 1) {
        m_context->Ok = false;
        return {};
    }
    // The context is spent once finalised, so Ok is cleared and a second Final returns empty.
    m_context->Ok = false;
    return std::string(reinterpret_cast<const char*>(out), length);
}

std::string Md5(std::string_view data) {
    return Digest(Md5Algorithm(), data);
}

std::string Sha256(std::string_view data) {
    static const EVP_MD* md = FetchDigest("SHA256");
    return Digest(md, data);
}

std::string Sha384(std::string_view data) {
    static const EVP_MD* md = FetchDigest("SHA384");
    return Digest(md, data);
}

std::string Sha512(std::string_view data) {
    static const EVP_MD* md = FetchDigest("SHA512");
    return Digest(md, data);
}

// Keys of 1 to 256 bytes are accepted. RC4 is symmetric, so this one function both encrypts and
// decrypts.
std::string Rc4(std::string_view key, std::string_view data) {
    static const EVP_CIPHER* rc4 = FetchCipher("RC4");
    if (rc4 == nullptr || key.empty() || key.size() > 256) {
        return {};
    }
    // RC4 defaults to a 16-byte key: the length is set before the key itself.
    CipherContext context(EVP_CIPHER_CTX_new());
    // The cipher is set first without a key, then the key length, then the key itself, with -1
    // keeping the direction chosen in the first call.
    if (!context || EVP_CipherInit_ex2(context.get(), rc4, nullptr, nullptr, 1, nullptr) != 1 ||
        EVP_CIPHER_CTX_set_key_length(context.get(), static_cast<int>(key.size())) != 1 ||
        EVP_CipherInit_ex2(context.get(), nullptr, AsBytes(key), nullptr, -1, nullptr) != 1) {
        return {};
    }
    return RunCipher(context.get(), data);
}

std::string AesCbcEncrypt(std::string_view key, std::string_view iv, std::string_view data) {
    return AesCbc(key, iv, data, 1);
}

std::string AesCbcDecrypt(std::string_view key, std::string_view iv, std::string_view data) {
    return AesCbc(key, iv, data, 0);
}

} // namespace platform
