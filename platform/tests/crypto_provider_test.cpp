/*
 * Checks that after EnsureCryptoProviders both RC4 and SHA256 can be fetched by name from the
 * default library context.
 */
#include "platform/crypto_provider.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

TEST(CryptoProvider, MakesRc4Available) {
    ASSERT_NO_THROW(platform::EnsureCryptoProviders());
    EVP_CIPHER* rc4 = EVP_CIPHER_fetch(nullptr, "RC4", nullptr);
    EXPECT_NE(rc4, nullptr);
    EVP_CIPHER_free(rc4);
    EVP_MD* sha = EVP_MD_fetch(nullptr, "SHA256", nullptr);
    EXPECT_NE(sha, nullptr);
    EVP_MD_free(sha);
}
