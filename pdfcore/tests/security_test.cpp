/*
 * Tests the security handler on its own, feeding it TPDFEncryptValues directly instead of reading
 * them from parsed objects. A reading through ReadEncryptValues or ReadNoEncryption must come
 * before any query, because status, key length, crypt method, version, revision, O and P are all
 * fixed at that point. The clock text and the random source are put into the handler beforehand,
 * which makes the file identifier and the AES IV predictable. The rest covers data ciphering:
 * AES-CBC with the IV in front and checked padding, RC4 used symmetrically, and the revision 5/6
 * password hash.
 */
#include "security.h"

#include "platform/crypto.h"
#include "tests/security_test_pdf.h"
#include "testsupport/hex.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

namespace pdfcore {
namespace {

using platform::AesCbcEncrypt;
using platform::Md5;
using platform::Sha256;
using testsupport::Unhex;

// O and U are 32 bytes of filler, not a matched pair, so no password ever opens a handler built
// from this. P is -4 and FirstID is 16 bytes, so no identifier needs to be made.
TPDFEncryptValues Dict(std::int32_t v, std::int32_t r, std::int32_t length = 0) {
    TPDFEncryptValues values;
    values.Filter = "Standard";
    values.V = v;
    values.R = r;
    values.Length = length;
    values.P = -4;
    values.O = std::string(32, 'o');
    values.U = std::string(32, 'u');
    values.FirstID = std::string(16, 'i');
    return values;
}

// Adds the crypt filter section on top of Dict. By default both streams and strings name StdCF and
// the StdCF dictionary exists. Passing std::nullopt for length means the filter has no /Length.
TPDFEncryptValues CryptFilter(std::int32_t v, std::int32_t r, const char* method,
                              std::optional<std::int32_t> length, const char* stmF = "StdCF",
                              const char* strF = "StdCF", bool hasStdCF = true) {
    TPDFEncryptValues values = Dict(v, r);
    values.StmF = stmF;
    values.StrF = strF;
    values.HasStdCF = hasStdCF;
    values.StdCFMethod = method;
    values.StdCFLength = length;
    return values;
}

// status is 1 for a supported dictionary and 2 for a refused one. keyLength is in bits, as
// KeyLength reports it.
struct ComboCase {
    const char* name;
    TPDFEncryptValues values;
    int status;
    std::int32_t keyLength;
    TPDFCryptMethod method;
    TPDFKeyKind kind; // as a password check sets it
};

// Crypt filter lengths are in bytes and become bits. For example, V2 with 7 gives 56 and
// RC4KeyLength, 16 gives 128 and RC4Key16, and no length gives 40 and RC4Key5. Every refused row
// expects a length of 0, RC4 and RC4Key5.
const ComboCase kCombos[] = {
    // V 1 with R 2 is always 40 bits, whatever /Length says.
    {"v1_r2_ignores_length", Dict(1, 2, 128), 1, 40, TPDFCryptMethod::RC4, TPDFKeyKind::RC4Key5},
    {"v1_r3_takes_length", Dict(1, 3, 56), 1, 56, TPDFCryptMethod::RC4, TPDFKeyKind::RC4KeyLength},
    {"v2_r3_128", Dict(2, 3, 128), 1, 128, TPDFCryptMethod::RC4, TPDFKeyKind::RC4Key16},
    // A missing /Length counts as 0, which gives a 16-byte key (peer/bad-encryption-length).
    {"v2_r3_missing_length", Dict(2, 3), 1, 0, TPDFCryptMethod::RC4, TPDFKeyKind::RC4Key16},
    {"v2_r2_long_key", Dict(2, 2, 200), 1, 200, TPDFCryptMethod::RC4, TPDFKeyKind::RC4Key16},
    {"v4_aesv2_default_length", CryptFilter(4, 4, "AESV2", std::nullopt), 1, 128,
     TPDFCryptMethod::AESV2, TPDFKeyKind::AES128},
    {"v4_aesv2_length_16", CryptFilter(4, 4, "AESV2", 16), 1, 128, TPDFCryptMethod::AESV2,
     TPDFKeyKind::AES128},
    {"v4_rc4_default_length", CryptFilter(4, 4, "V2", std::nullopt), 1, 40, TPDFCryptMethod::RC4,
     TPDFKeyKind::RC4Key5},
    {"v4_rc4_length_16", CryptFilter(4, 4, "V2", 16), 1, 128, TPDFCryptMethod::RC4,
     TPDFKeyKind::RC4Key16},
    {"v4_rc4_length_7", CryptFilter(4, 4, "V2", 7), 1, 56, TPDFCryptMethod::RC4,
     TPDFKeyKind::RC4KeyLength},
    // Length x 8 saturates instead of overflowing.
    {"v4_rc4_huge_length", CryptFilter(4, 4, "V2", INT32_MAX), 1, INT32_MAX, TPDFCryptMethod::RC4,
     TPDFKeyKind::RC4Key16},
    {"v5_r5_aesv3", CryptFilter(5, 5, "AESV3", 32), 1, 256, TPDFCryptMethod::AESV3,
     TPDFKeyKind::AES256},
    {"v5_r6_aesv3", CryptFilter(5, 6, "AESV3", 32), 1, 256, TPDFCryptMethod::AESV3,
     TPDFKeyKind::AES256},
    // Unsupported combinations: status 2, nothing taken.
    {"v4_identity_streams", CryptFilter(4, 4, "AESV2", 16, "Identity"), 2, 0, TPDFCryptMethod::RC4,
     TPDFKeyKind::RC4Key5},
    {"v4_identity_strings", CryptFilter(4, 4, "V2", 16, "StdCF", "Identity"), 2, 0,
     TPDFCryptMethod::RC4, TPDFKeyKind::RC4Key5},
    {"v4_no_stdcf_dictionary", CryptFilter(4, 4, "AESV2", 16, "StdCF", "StdCF", false), 2, 0,
     TPDFCryptMethod::RC4, TPDFKeyKind::RC4Key5},
    {"v4_cfm_none", CryptFilter(4, 4, "None", 16), 2, 0, TPDFCryptMethod::RC4,
     TPDFKeyKind::RC4Key5},
    {"v4_aesv3_filter", CryptFilter(4, 4, "AESV3", 32), 2, 0, TPDFCryptMethod::RC4,
     TPDFKeyKind::RC4Key5},
    {"v5_aesv2_filter", CryptFilter(5, 6, "AESV2", 16), 2, 0, TPDFCryptMethod::RC4,
     TPDFKeyKind::RC4Key5},
    {"v5_r4", CryptFilter(5, 4, "AESV3", 32), 2, 0, TPDFCryptMethod::RC4, TPDFKeyKind::RC4Key5},
    {"v4_r3", CryptFilter(4, 3, "AESV2", 16), 2, 0, TPDFCryptMethod::RC4, TPDFKeyKind::RC4Key5},
    {"v3", Dict(3, 3, 128), 2, 0, TPDFCryptMethod::RC4, TPDFKeyKind::RC4Key5},
    {"v1_r4", Dict(1, 4, 128), 2, 0, TPDFCryptMethod::RC4, TPDFKeyKind::RC4Key5},
    {"v0", Dict(0, 2, 40), 2, 0, TPDFCryptMethod::RC4, TPDFKeyKind::RC4Key5},
};

TEST(TPDFSecurityHandler, ReadsSupportedCombinationsAndRefusesOthers) {
    for (const auto& c : kCombos) {
        SCOPED_TRACE(c.name);
        TPDFSecurityHandler handler;
        // The object number is stored even when the dictionary is refused, as the check on
        // EncryptObjectNumber for every row shows.
        handler.ReadEncryptValues(&c.values, 12);
        EXPECT_TRUE(handler.Parsed());
        EXPECT_EQ(handler.EncryptionStatus(), c.status);
        EXPECT_EQ(handler.KeyLength(), c.keyLength);
        EXPECT_EQ(handler.CryptMethod(), c.method);
        EXPECT_EQ(handler.EncryptObjectNumber(), 12);
        // Version, revision and O are taken only when the status is 1; otherwise they read back as
        // 0 and empty.
        EXPECT_EQ(handler.Version(), c.status == 1 ? c.values.V : 0);
        EXPECT_EQ(handler.Revision(), c.status == 1 ? c.values.R : 0);
        EXPECT_EQ(handler.O(), c.status == 1 ? c.values.O : "");
        // The stored strings are not a valid pair: both checks fail, and each sets the
        // key kind first.
        EXPECT_FALSE(handler.OpenWithPassword(u""));
        EXPECT_FALSE(handler.CheckOwnerPassword(u""));
        // KeyKind is read after both failed checks, so this tests the value the checks themselves
        // assign.
        EXPECT_EQ(handler.KeyKind(), c.kind);
        EXPECT_FALSE(handler.KeyUsable());
    }
}

// Walks the three states: not yet parsed, parsed with no encryption (status 0), and parsed but
// unusable (status 2).
TEST(TPDFSecurityHandler, StatusWithoutOrWithUnusableDictionary) {
    TPDFSecurityHandler handler;
    EXPECT_FALSE(handler.Parsed());
    EXPECT_EQ(handler.EncryptionStatus(), 0);
    handler.ReadNoEncryption();
    EXPECT_TRUE(handler.Parsed());
    EXPECT_EQ(handler.EncryptionStatus(), 0);

    // /Encrypt present but not a dictionary.
    handler.ReadEncryptValues(nullptr, 0);
    EXPECT_EQ(handler.EncryptionStatus(), 2);
    // A refused dictionary never lets the empty password through.
    EXPECT_FALSE(handler.CheckUserPassword(u""));

    TPDFEncryptValues other = Dict(2, 3, 128);
    other.Filter = "FooBar";
    // Reset returns the handler to the unparsed state.
    handler.Reset();
    EXPECT_FALSE(handler.Parsed());
    handler.ReadEncryptValues(&other, 0);
    EXPECT_EQ(handler.EncryptionStatus(), 2);

    // A second reading replaces the first: nothing of a supported dictionary is left.
    TPDFEncryptValues supported = Dict(2, 3, 128);
    // Without FirstID, a supported dictionary makes an identifier. The unsupported reading that
    // follows must clear that flag along with O, while still recording its own object number.
    supported.FirstID.reset();
    handler.ReadEncryptValues(&supported, 4);
    EXPECT_TRUE(handler.MadeFileIdentifier());
    handler.ReadEncryptValues(&other, 5);
    EXPECT_EQ(handler.EncryptionStatus(), 2);
    EXPECT_FALSE(handler.MadeFileIdentifier());
    EXPECT_EQ(handler.O(), "");
    EXPECT_EQ(handler.EncryptObjectNumber(), 5);
    // Reading no encryption also sets the object number back to 0.
    handler.ReadNoEncryption();
    EXPECT_EQ(handler.EncryptionStatus(), 0);
    EXPECT_EQ(handler.EncryptObjectNumber(), 0);
}

struct PermissionCase {
    const char* name;
    std::int32_t p;
    // Two bytes of permission bits derived from P.
    std::array<std::uint8_t, 2> flags;
};

// Mapped bits: 0x4 gives byte 0 bit 0x01, 0x10 gives 0x02, 0x8 gives 0x04, and 0x20 gives 0x08. In
// byte 1, 0x100 gives 0x01, 0x400 gives 0x04, and 0x800 gives 0x08. -4 sets every bit except the
// low two, so both bytes are 0x0F. 0xFFFFF0C0 clears all the mapped bits, so both bytes are 0.
const PermissionCase kPermissions[] = {
    {"all_allowed", -4, {0x0F, 0x0F}}, {"print", 0x4, {0x01, 0x00}},
    {"copy", 0x10, {0x02, 0x00}},      {"modify", 0x8, {0x04, 0x00}},
    {"annotate", 0x20, {0x08, 0x00}},  {"forms", 0x100, {0x00, 0x01}},
    {"assemble", 0x400, {0x00, 0x04}}, {"high_print", 0x800, {0x00, 0x08}},
    {"nothing", -3904, {0x00, 0x00}}, // 0xFFFFF0C0
};

TEST(TPDFSecurityHandler, PermissionFlagsFollowP) {
    for (const auto& c : kPermissions) {
        SCOPED_TRACE(c.name);
        TPDFEncryptValues values = Dict(2, 3, 128);
        values.P = c.p;
        TPDFSecurityHandler handler;
        handler.ReadEncryptValues(&values, 0);
        EXPECT_EQ(handler.P(), c.p);
        EXPECT_EQ(handler.Permissions(), c.flags);
    }
    // P is taken only from a supported dictionary.
    TPDFEncryptValues unsupported = Dict(3, 3, 128);
    TPDFSecurityHandler handler;
    handler.ReadEncryptValues(&unsupported, 0);
    EXPECT_EQ(handler.P(), 0);
    EXPECT_EQ(handler.Permissions(), (std::array<std::uint8_t, 2>{0, 0}));
}

// An identifier is made only for a supported dictionary of revision 2 to 4 whose FirstID is
// absent. An empty string counts as present.
TEST(TPDFSecurityHandler, MissingIdIsMadeFromTheClockForRevisionsTwoToFour) {
    struct Case {
        const char* name;
        TPDFEncryptValues values;
        bool made;
    };
    TPDFEncryptValues rc4 = Dict(2, 3, 128);
    rc4.FirstID.reset();
    TPDFEncryptValues aes256 = CryptFilter(5, 6, "AESV3", 32);
    aes256.FirstID.reset();
    TPDFEncryptValues unsupported = Dict(3, 3, 128);
    unsupported.FirstID.reset();
    TPDFEncryptValues emptyId = Dict(2, 3, 128);
    emptyId.FirstID = std::string();
    const Case cases[] = {
        {"rc4_without_id", rc4, true},
        {"aes256_does_not_use_id", aes256, false},
        {"unsupported", unsupported, false},
        {"empty_id_array_is_kept", emptyId, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TPDFSecurityHandler handler;
        // The clock must be set before ReadEncryptValues, since the identifier is made during the
        // reading.
        handler.SetClockText([] { return std::string("2024-01-02 03:04:05"); });
        handler.ReadEncryptValues(&c.values, 0);
        EXPECT_EQ(handler.MadeFileIdentifier(), c.made);
        if (c.made) {
            EXPECT_EQ(handler.FirstFileIdentifier(), Md5("2024-01-02 03:04:05"));
        } else {
            // When nothing is made, the handler reports the given identifier, or empty if there
            // was none.
            EXPECT_EQ(handler.FirstFileIdentifier(), c.values.FirstID.value_or(""));
        }
    }
}

// A handler in AES-128 mode; DecryptData and EncryptData only need the crypt method.
TPDFSecurityHandler AesHandler() {
    // V 4 and R 4 with an AESV2 filter of 16 bytes, so the crypt method is AESV2.
    TPDFSecurityHandler handler;
    const TPDFEncryptValues values = CryptFilter(4, 4, "AESV2", 16);
    handler.ReadEncryptValues(&values, 0);
    return handler;
}

struct AesDataCase {
    const char* name;
    std::string data; // IV + ciphertext, built from `paddedPlain` unless `raw`
    // An empty expected value means DecryptData rejected the input as a whole.
    std::string expected;
};

TEST(TPDFSecurityHandler, AesDecryptionChecksPaddingAndBlocks) {
    const std::string key = Unhex("000102030405060708090a0b0c0d0e0f");
    const std::string iv(16, '\x5A');
    // DecryptData takes the first 16 bytes as the IV. For example, "padding_disagrees" ends in
    // 0x0B, which claims 11 padding bytes, but the 11th byte from the end is 0x0A, so the result
    // is empty. Likewise 0x11 claims 17, more than one block.
    auto seal = [&](const std::string& paddedPlain) {
        return iv + AesCbcEncrypt(key, iv, paddedPlain);
    };
    const AesDataCase cases[] = {
        // Strings shorter than one block after the IV lose their padding.
        {"short_string", seal("Hi" + std::string(14, '\x0E')), "Hi"},
        {"one_byte_padding", seal("0123456789abcde\x01"), "0123456789abcde"},
        {"whole_padding_block", seal("0123456789abcdef" + std::string(16, '\x10')),
         "0123456789abcdef"},
        // The padding bytes disagree: the whole value becomes empty.
        {"padding_disagrees", seal("Hello\x0A" + std::string(10, '\x0B')), ""},
        {"padding_zero", seal("0123456789abcde" + std::string(1, '\0')), ""},
        {"padding_above_16", seal("0123456789abcde\x11"), ""},
        {"iv_only", iv, ""},
        {"shorter_than_iv", std::string(15, 'x'), ""},
        {"partial_block", seal("0123456789abcde\x01") + "x", ""},
        {"empty", "", ""},
    };
    const TPDFSecurityHandler handler = AesHandler();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(handler.DecryptData(key, c.data), c.expected);
    }
}

TEST(TPDFSecurityHandler, AesEncryptionDrawsTheIvFromTheRandomSource) {
    TPDFSecurityHandler handler = AesHandler();
    // Each value is used modulo 2^31 - 1, little-endian.
    std::vector<std::uint32_t> draws = {0x01020304, 0x7FFFFFFF, 0xFFFFFFFF, 5};
    std::size_t next = 0;
    handler.SetRandomSource([&] { return draws[next++ % draws.size()]; });
    const std::string key = Unhex("000102030405060708090a0b0c0d0e0f");
    const std::string expectedIv = Unhex("04030201000000000100000005000000");
    struct Case {
        const char* name;
        std::string plain;
        std::size_t size;
    };
    // The size is the 16-byte IV plus the padded text. Padding always adds between 1 and 16 bytes,
    // so 0 bytes become 16 (32 in all), 5 become 16 (32), and 16 become 32 (48).
    const Case cases[] = {
        {"empty_gets_a_padding_block", "", 32},
        {"partial_block", "Hello", 32},
        {"whole_block_gets_another", std::string(16, 'x'), 48},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Restarting the draws gives every case the same IV.
        next = 0;
        const std::string sealed = handler.EncryptData(key, c.plain);
        ASSERT_EQ(sealed.size(), c.size);
        EXPECT_EQ(sealed.substr(0, 16), expectedIv);
        EXPECT_EQ(handler.DecryptData(key, sealed), c.plain);
    }
}

TEST(TPDFSecurityHandler, Rc4DataIsSymmetric) {
    TPDFSecurityHandler handler;
    const TPDFEncryptValues values = Dict(2, 3, 128);
    handler.ReadEncryptValues(&values, 0);
    // This is the common RC4 vector for key "Key" and text "Plaintext". Applying the same
    // keystream again restores the input.
    const std::string sealed = handler.EncryptData("Key", "Plaintext");
    EXPECT_EQ(testsupport::Hex(sealed), "bbf316e8d940af0ad3");
    EXPECT_EQ(handler.DecryptData("Key", sealed), "Plaintext");
}

TEST(HashRevision5Or6, RoundCountIsBoundedAndDeterministic) {
    // Revision 6 must give 32 bytes, the same for the same inputs, and a different result when one
    // byte of the second argument changes.
    const std::string a = HashRevision5Or6(6, "pw", "pw12345678", "");
    EXPECT_EQ(a.size(), 32u);
    EXPECT_EQ(a, HashRevision5Or6(6, "pw", "pw12345678", ""));
    EXPECT_NE(a, HashRevision5Or6(6, "pw", "pw12345679", ""));
    // Revision 5 is a plain SHA-256.
    EXPECT_EQ(HashRevision5Or6(5, "pw", "pw12345678", ""), Sha256("pw12345678"));
}

} // namespace
} // namespace pdfcore
