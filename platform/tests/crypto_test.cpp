/*
 * Table-driven tests of the crypto wrappers against published vectors, each row labelled in
 * failures through SCOPED_TRACE. Digests are compared as hex; RC4 and AES results are also
 * decrypted again to check the round trip. AES inputs that are not whole blocks, or keys and IVs
 * of the wrong size, must give an empty result rather than an error.
 */
#include "platform/crypto.h"

#include "testsupport/hex.h"

#include <gtest/gtest.h>

#include <string>

namespace platform {
namespace {

using testsupport::Hex;
using testsupport::Unhex;

// `digest` points at one of the one-shot digest functions; `expected` is lowercase hex, compared
// with Hex of the result.
struct DigestCase {
    const char* name;
    std::string (*digest)(std::string_view);
    const char* input;
    const char* expected;
};

// Published test vectors (RFC 1321, FIPS 180-2 "abc").
const DigestCase kDigests[] = {
    {"md5_empty", Md5, "", "d41d8cd98f00b204e9800998ecf8427e"},
    {"md5_abc", Md5, "abc", "900150983cd24fb0d6963f7d28e17f72"},
    {"sha256_abc", Sha256, "abc",
     "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
    {"sha384_abc", Sha384, "abc",
     "cb00753f45a35e8bb5a03d699ac65007272c32ab0eded1631a8b605a43ff5bed8086072ba1e7cc2358baeca1"
     "34c825a7"},
    {"sha512_abc", Sha512, "abc",
     "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a2192992a274fc1a836ba3c23"
     "a3feebbd454d4423643ce80e2a9ac94fa54ca49f"},
};

TEST(Crypto, DigestsMatchPublishedVectors) {
    for (const auto& c : kDigests) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Hex(c.digest(c.input)), c.expected);
    }
}

// An empty Update must change nothing, so the parts "a", "" and "bc" must give the one-shot MD5 of
// "abc".
TEST(Crypto, IncrementalMd5EqualsOneShot) {
    Md5Digest md5;
    md5.Update("a");
    md5.Update("");
    md5.Update("bc");
    EXPECT_EQ(Hex(md5.Final()), "900150983cd24fb0d6963f7d28e17f72");
}

struct Rc4Case {
    const char* name;
    std::string key;
    std::string plain;
    const char* expected;
};

// RFC 6229 keystreams (zero plaintext) for a 40-bit and a 128-bit key, and the classic
// "Key"/"Plaintext" vector: key lengths other than the 16-byte default must work.
const Rc4Case kRc4[] = {
    {"rfc6229_40bit", Unhex("0102030405"), std::string(8, '\0'), "b2396305f03dc027"},
    {"rfc6229_128bit", Unhex("0102030405060708090a0b0c0d0e0f10"), std::string(8, '\0'),
     "9ac7cc9a609d1ef7"},
    {"three_byte_key", "Key", "Plaintext", "bbf316e8d940af0ad3"},
    {"empty_data", "Key", "", ""},
};

// Each ciphertext is fed back through Rc4 with the same key to show that RC4 is its own inverse;
// empty data stays empty both ways.
TEST(Crypto, Rc4MatchesPublishedVectorsAndIsItsOwnInverse) {
    for (const auto& c : kRc4) {
        SCOPED_TRACE(c.name);
        const std::string cipher = Rc4(c.key, c.plain);
        EXPECT_EQ(Hex(cipher), c.expected);
        EXPECT_EQ(Rc4(c.key, cipher), c.plain);
    }
    EXPECT_EQ(Rc4("", "data"), ""); // no key: no output
}

struct AesCase {
    const char* name;
    const char* key;
    const char* expected; // first block of NIST SP 800-38A F.2.1 / F.2.5
};

const AesCase kAes[] = {
    {"aes128_cbc", "2b7e151628aed2a6abf7158809cf4f3c", "7649abac8119b246cee98e9b12e9197d"},
    {"aes256_cbc", "603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4",
     "f58c4c04d6e5f1ba779eabfb5f7bfbd6"},
};

// All rows share one IV and one 16-byte plaintext block, so without padding the result is exactly
// one cipher block.
TEST(Crypto, AesCbcMatchesNistVectorsWithoutPadding) {
    const std::string iv = Unhex("000102030405060708090a0b0c0d0e0f");
    const std::string plain = Unhex("6bc1bee22e409f96e93d7e117393172a");
    for (const auto& c : kAes) {
        SCOPED_TRACE(c.name);
        const std::string cipher = AesCbcEncrypt(Unhex(c.key), iv, plain);
        EXPECT_EQ(Hex(cipher), c.expected); // 16 bytes: no padding block was added
        EXPECT_EQ(AesCbcDecrypt(Unhex(c.key), iv, cipher), plain);
    }
}

// Each check hits one refusal: 17 or 15 bytes of data, a 24-byte key, or an 8-byte IV. The last
// check shows that empty data also gives an empty result.
TEST(Crypto, AesRefusesPartialBlocksAndOddSizes) {
    const std::string key(16, 'k');
    const std::string iv(16, 'i');
    EXPECT_EQ(AesCbcDecrypt(key, iv, std::string(17, 'x')), "");
    EXPECT_EQ(AesCbcEncrypt(key, iv, std::string(15, 'x')), "");
    EXPECT_EQ(AesCbcEncrypt(std::string(24, 'k'), iv, std::string(16, 'x')), ""); // AES-192
    EXPECT_EQ(AesCbcEncrypt(key, std::string(8, 'i'), std::string(16, 'x')), "");
    EXPECT_EQ(AesCbcDecrypt(key, iv, ""), "");
}

} // namespace
} // namespace platform
