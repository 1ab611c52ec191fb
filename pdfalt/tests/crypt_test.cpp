/*
 * Tests the standard RC4 security handler from both the writing and the reading side. It covers
 * password padding, conversion between /P and permission sets, the locked settings object, parsing
 * of /ID, /O, /U, /P and /Length, and which handlers are accepted. TkvPDFEncryption produces the
 * values a writer stores, and a fresh TkvPDFDecrypt is configured from them and tried with owner,
 * user and wrong passwords. Known answers pin the derived keys. When qpdf or the corpus folder is
 * present, exchanges with outside files are checked in both directions; otherwise those tests are
 * skipped.
 */
#include "crypt.h"

#include <gtest/gtest.h>

#include "crypt_test_pdf.h"
#include "filter_test_support.h"
#include "filters/flate.h"
#include "pdfalt/errors.h"
#include "platform/time_zone.h"
#include "testsupport/corpus.h"
#include "testsupport/hex.h"
#include "testsupport/pdf_builder.h"
#include "testsupport/pdf_scan.h"

namespace pdfalt {
namespace {

using testing::Bytes;
using testing::ExpectError;
using testsupport::Hex;
using Type = TkvUserPermissionsType;

// Starts from None and includes each listed type, so an empty list gives None.
TkvUserPermissions Permissions(std::initializer_list<Type> types) {
    TkvUserPermissions set = TkvUserPermissions::None();
    for (const Type type : types) {
        set.Include(type);
    }
    return set;
}

// The values a reader would hand the decryptor for a file that `encryption` wrote.
TkvEncryptionValues ValuesOf(const TkvPDFEncryption& encryption) {
    // O and U are wrapped in angle brackets as hexadecimal strings, the form SetOwnerValue and
    // SetUserValue parse, while FileID is bare hexadecimal digits as SetFileID accepts.
    TkvEncryptionValues values;
    values.Filter = "/Standard";
    values.V = encryption.VValue();
    values.R = encryption.RValue();
    values.Length = encryption.LengthValue();
    values.O = "<" + Hex(encryption.OValue()) + ">";
    values.U = "<" + Hex(encryption.UValue()) + ">";
    values.P = encryption.PValue();
    values.FileID = Hex(encryption.FileIDValue());
    return values;
}

// All setters run before any Lock, since a locked settings object raises EEncryptionSettingsLocked
// on every change.
TkvPDFEncryptionSettings Settings(TkvPDFEncryptionLevel level, std::string owner, std::string user,
                                  TkvUserPermissions permissions = TkvUserPermissions::All()) {
    TkvPDFEncryptionSettings settings;
    settings.SetEnabled(true);
    settings.SetLevel(level);
    settings.SetOwnerPassword(std::move(owner));
    settings.SetUserPassword(std::move(user));
    settings.SetUserPermissions(permissions);
    return settings;
}

// The padding is 32 bytes long. A password is cut to 32 bytes or filled with the padding's leading
// bytes, so abc keeps 29 padding bytes, a 40-byte password keeps its first 32, and an empty
// password pads to the padding itself.
TEST(PadPassword, FillsWithThePaddingString) {
    const std::string padding(reinterpret_cast<const char*>(kPasswordPadding.data()), 32);
    EXPECT_EQ(Hex(kPasswordPadding),
              "28bf4e5e4e758a4164004e56fffa01082e2e00b6d0683e802f0ca9fe6453697a");
    EXPECT_EQ(Hex(PadPassword("")), Hex(padding));
    EXPECT_EQ(Hex(PadPassword("abc")), Hex("abc" + padding.substr(0, 29)));
    const std::string longPassword(40, 'p');
    EXPECT_EQ(Hex(PadPassword(longPassword)), Hex(longPassword.substr(0, 32)));
}

// The flag tells PermissionsFromP whether the key is longer than 40 bits, which decides whether
// the four extended permission bits of /P are read or simply granted.
TEST(Permissions, FromP) {
    struct PCase {
        const char* name;
        std::int64_t p;
        bool extended;
        TkvUserPermissions expected;
    };
    const TkvUserPermissions extendedOnly =
        Permissions({Type::AllowFormFill, Type::AllowAccessibility, Type::AllowDocAssembly,
                     Type::AllowHighResPrint});
    // -4 is 0xFFFFFFFC with every permission bit set, and -3904 is 0xFFFFF0C0 with all eight
    // permission bits clear. 4294963392 is the same 32 bits read as unsigned and gives the same
    // set. -64 clears only the four basic bits, and 4 and 16 are the print and copy bits.
    const PCase cases[] = {
        {"all_bits", -4, true, TkvUserPermissions::All()},
        {"none_128", -3904, true, TkvUserPermissions::None()},
        // With 40-bit keys P does not govern the last four; they stay granted.
        {"none_40", -64, false, extendedOnly},
        {"unsigned_twin", 4294963392LL, true, TkvUserPermissions::None()},
        {"print_and_copy", -3904 | 4 | 16, true, Permissions({Type::AllowPrint, Type::AllowCopy})},
        {"corpus_r3", -3104, true,
         Permissions({Type::AllowAnnotation, Type::AllowFormFill, Type::AllowAccessibility})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PermissionsFromP(c.p, c.extended).Bits, c.expected.Bits);
    }
}

// PFromPermissions sets the bit of each granted permission. At 40 bits the extended bits stay set
// whatever the set holds, so form filling changes nothing. High-resolution printing is written
// only together with printing, which adds 2048 beside the print bit 4.
TEST(Permissions, ToP) {
    struct PCase {
        const char* name;
        TkvUserPermissions permissions;
        TkvPDFEncryptionLevel level;
        std::int32_t p;
    };
    const PCase cases[] = {
        {"all_128", TkvUserPermissions::All(), TkvPDFEncryptionLevel::el128bit, -4},
        {"all_40", TkvUserPermissions::All(), TkvPDFEncryptionLevel::el40bit, -4},
        {"none_128", TkvUserPermissions::None(), TkvPDFEncryptionLevel::el128bit, -3904},
        {"none_40", TkvUserPermissions::None(), TkvPDFEncryptionLevel::el40bit, -64},
        {"form_fill_ignored_at_40", Permissions({Type::AllowFormFill}),
         TkvPDFEncryptionLevel::el40bit, -64},
        {"high_res_needs_print", Permissions({Type::AllowHighResPrint}),
         TkvPDFEncryptionLevel::el128bit, -3904},
        {"high_res_with_print", Permissions({Type::AllowHighResPrint, Type::AllowPrint}),
         TkvPDFEncryptionLevel::el128bit, -3904 | 4 | 2048},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PFromPermissions(c.permissions, c.level), c.p);
    }
    // Every set survives writing and reading at 128 bits, except high-resolution printing
    // without printing.
    for (int bits = 0; bits < 256; ++bits) {
        // Each of the 256 values of the permission byte is tried. Before comparing, the expected
        // set drops high-resolution printing when printing is absent, since that bit does not
        // survive without it.
        TkvUserPermissions set{static_cast<std::uint8_t>(bits)};
        const auto back =
            PermissionsFromP(PFromPermissions(set, TkvPDFEncryptionLevel::el128bit), true);
        if (!set.Contains(Type::AllowPrint)) {
            set.Exclude(Type::AllowHighResPrint);
        }
        ASSERT_EQ(back.Bits, set.Bits) << bits;
    }
}

// Lock makes OwnerPassword return empty while StoredOwnerPassword still returns the value. After
// Lock, each setter raises the same error and leaves the state as it was, so Enabled stays false.
TEST(TkvPDFEncryptionSettings, LockRefusesEveryChange) {
    TkvPDFEncryptionSettings settings;
    EXPECT_FALSE(settings.Enabled());
    EXPECT_EQ(settings.Level(), TkvPDFEncryptionLevel::el128bit);
    EXPECT_EQ(settings.UserPermissions(), TkvUserPermissions::All());
    EXPECT_TRUE(settings.Editable());
    settings.SetOwnerPassword("owner");
    settings.Lock();
    EXPECT_EQ(settings.OwnerPassword(), "");
    EXPECT_EQ(settings.StoredOwnerPassword(), "owner");
    const std::vector<std::function<void()>> setters = {
        [&] { settings.SetEnabled(true); },
        [&] { settings.SetLevel(TkvPDFEncryptionLevel::el40bit); },
        [&] { settings.SetOwnerPassword("x"); },
        [&] { settings.SetUserPassword("x"); },
        [&] { settings.SetUserPermissions(TkvUserPermissions::None()); },
    };
    for (const auto& setter : setters) {
        ExpectError<EEncryptionSettingsLocked>(setter, "User cannot change encryption settings");
    }
    EXPECT_FALSE(settings.Enabled());
}

// SetFileID takes 32 hexadecimal digits as they stand or turns a 16-byte literal into hex first.
// Text of any other length, or 32 characters that are not all hex digits, raises EInvalidFileID
// and leaves FileID empty.
TEST(TkvPDFDecrypt, SetFileID) {
    struct IdCase {
        const char* name;
        std::string text;
        const char* id; // hexadecimal, or nullptr for "Invalid FileId."
    };
    const IdCase cases[] = {
        {"hex_digits", "66d36a30a97e0f16f39955c6221e0c2a", "66d36a30a97e0f16f39955c6221e0c2a"},
        // A 16-byte literal is turned into 32 hexadecimal digits first.
        {"binary_16_bytes",
         Bytes({0x00, 0x01, 0xFE, 0xFF, 'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', '\\', '(', ')',
                0x80}),
         "0001feff61626364656667685c282980"},
        {"literal_of_other_length", "short id", nullptr},
        {"empty", "", nullptr},
        {"thirty_one_digits", "66d36a30a97e0f16f39955c6221e0c2", nullptr},
        {"thirty_two_non_hex", "zzd36a30a97e0f16f39955c6221e0c2a", nullptr},
        {"thirty_three_digits", "66d36a30a97e0f16f39955c6221e0c2a0", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh decryptor per case lets a failed call be checked for leaving FileID unset.
        TkvPDFDecrypt decrypt;
        if (c.id == nullptr) {
            ExpectError<EInvalidFileID>([&] { decrypt.SetFileID(c.text); }, "Invalid FileId.");
            EXPECT_FALSE(decrypt.FileID.has_value());
        } else {
            decrypt.SetFileID(c.text);
            ASSERT_TRUE(decrypt.FileID.has_value());
            EXPECT_EQ(Hex(*decrypt.FileID), c.id);
        }
    }
}

// Both setters yield exactly 32 bytes. Hexadecimal text is read with blanks skipped. A
// parenthesized literal is taken byte for byte, so the backslash before the closing parenthesis
// stays in the value, longer content is cut and shorter content is zero-filled.
TEST(TkvPDFDecrypt, SetOwnerAndUserValues) {
    const std::string hex64 = "853fee3f6550fc3bc212797eaed99cc9be53347583a738e25fdfb1242bf93366";
    struct ValueCase {
        const char* name;
        std::string text;
        std::string bytes; // expected 32 bytes, as hexadecimal
    };
    const ValueCase cases[] = {
        {"hex", "<" + hex64 + ">",
         "853fee3f6550fc3bc212797eaed99cc9be53347583a738e25fdfb1242bf93366"},
        {"hex_with_blanks", "<853fee3f 6550fc3b\nc212797eaed99cc9be53347583a738e25fdfb1242bf93366>",
         "853fee3f6550fc3bc212797eaed99cc9be53347583a738e25fdfb1242bf93366"},
        {"literal_32", "(" + std::string(31, 'a') + "\\)", Hex(std::string(31, 'a') + "\\")},
        // Content longer than 32 bytes gives its first 32; shorter content is zero-filled.
        {"literal_long", "(" + std::string(40, 'b') + ")", Hex(std::string(32, 'b'))},
        {"literal_short", "(abc)", Hex(std::string("abc") + std::string(29, '\0'))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TkvPDFDecrypt decrypt;
        decrypt.SetOwnerValue(c.text);
        decrypt.SetUserValue(c.text);
        EXPECT_EQ(Hex(decrypt.OwnerValue), c.bytes);
        EXPECT_EQ(Hex(decrypt.UserValue), c.bytes);
    }
    // Empty text, non-hex digits and an unclosed parenthesis each raise the owner or user key
    // error that matches the setter.
    TkvPDFDecrypt decrypt;
    for (const char* text : {"", "<zz>", "("}) {
        SCOPED_TRACE(text);
        ExpectError<EInvalidOwnerKey>([&] { decrypt.SetOwnerValue(text); }, "Invalid Owner Key.");
        ExpectError<EInvalidUserKey>([&] { decrypt.SetUserValue(text); }, "Invalid User Key.");
    }
}

// SetP keeps the low 32 bits of /P as four little-endian bytes. -3904, its unsigned twin
// 4294963392 and -4294971200 (differing by multiples of 2^32) all give c0 f0 ff ff, while 65535
// gives ff ff 00 00.
TEST(TkvPDFDecrypt, SetPAndLength) {
    struct PCase {
        const char* name;
        std::int64_t p;
        const char* bytes;
    };
    const PCase cases[] = {
        {"negative", -3904, "c0f0ffff"},
        {"unsigned_twin", 4294963392LL, "c0f0ffff"},
        {"small_positive", 65535, "ffff0000"},
        // High bytes that are neither all set nor all clear are taken as they are.
        {"mixed_high_bytes", 2147479744LL, "c0f0ff7f"},
        {"sixty_four_bit", -4294971200LL, "c0f0ffff"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TkvPDFDecrypt decrypt;
        decrypt.SetP(c.p);
        EXPECT_EQ(Hex(decrypt.PBytes), c.bytes);
    }
    TkvPDFDecrypt decrypt;
    ExpectError<EInvalidPermission>([&] { decrypt.SetP(std::nullopt); },
                                    "Invalid permission in encryption dictionary");
    // A missing length and 40 map to level 0, while 128 and 56 map to level 1. One decryptor is
    // reused, so each call overwrites Level.
    for (const auto& [length, level] : std::vector<std::pair<std::optional<std::int64_t>, int>>{
             {std::nullopt, 0}, {40, 0}, {128, 1}, {56, 1}}) {
        decrypt.SetLengthBits(length);
        EXPECT_EQ(decrypt.Level, level);
    }
}

// A handler passes only as /Standard in two forms. Revision 2 passes with V 1, V 2 or no V, and a
// length that is missing or 40. Revision 3 passes with V 2 and length 128. V 0, a missing
// revision, other lengths and all AES or crypt-filter revisions are refused.
TEST(CheckSupportedHandler, AcceptsOnlyRc4Revisions2And3) {
    struct HandlerCase {
        const char* name;
        const char* filter;
        std::optional<std::int64_t> v, r, length;
        bool accepted;
    };
    const HandlerCase cases[] = {
        {"r2_v1", "/Standard", 1, 2, std::nullopt, true},
        {"r2_v1_length_40", "/Standard", 1, 2, 40, true},
        {"r2_no_v", "/Standard", std::nullopt, 2, std::nullopt, true},
        {"r2_v2_length_40", "/Standard", 2, 2, 40, true},
        {"r3_v2_length_128", "/Standard", 2, 3, 128, true},
        {"r3_40_bit_key", "/Standard", 1, 3, 40, false},
        {"r3_length_missing", "/Standard", 2, 3, std::nullopt, false},
        {"r3_length_56", "/Standard", 2, 3, 56, false},
        {"r2_length_128", "/Standard", 1, 2, 128, false},
        {"v0", "/Standard", 0, 2, std::nullopt, false},
        {"crypt_filters_v4_r4", "/Standard", 4, 4, 128, false},
        {"aes_256_r5", "/Standard", 5, 5, 256, false},
        {"aes_256_r6", "/Standard", 5, 6, 256, false},
        {"no_revision", "/Standard", 1, std::nullopt, std::nullopt, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TkvEncryptionValues values;
        values.Filter = c.filter;
        values.V = c.v;
        values.R = c.r;
        values.Length = c.length;
        if (c.accepted) {
            EXPECT_NO_THROW(CheckSupportedHandler(values));
        } else {
            EXPECT_THROW(CheckSupportedHandler(values), EUnsupportedSecurityHandler);
        }
    }
    // The message names the /V, /R and /Length that were read. A filter other than /Standard gets
    // its own message even though V and R here are unsupported too.
    TkvEncryptionValues aes;
    aes.Filter = "/Standard";
    aes.V = 4;
    aes.R = 4;
    aes.Length = 128;
    ExpectError<EUnsupportedSecurityHandler>(
        [&] { CheckSupportedHandler(aes); },
        "Unsupported encryption (/V 4 /R 4 /Length 128): only RC4 with a 40-bit key (revision 2) "
        "or a 128-bit key (revision 3) can be opened");
    aes.Filter = "/Adobe.PubSec";
    ExpectError<EUnsupportedSecurityHandler>(
        [&] { CheckSupportedHandler(aes); },
        "Unsupported security handler: only the standard security handler (/Standard) can be "
        "opened");
}

// TkvPDFEncryption writes /O, /U and /P and TkvPDFDecrypt must accept them. The owner password
// opens as owner with all permissions and editable settings, and recovers the user password cut to
// 32 bytes. The user password opens locked settings. A wrong one is refused and leaves the
// settings untouched.
TEST(TkvPDFDecrypt, OpensWhatTkvPDFEncryptionWrote) {
    struct RoundCase {
        const char* name;
        TkvPDFEncryptionLevel level;
        const char* owner;
        const char* user;
    };
    const RoundCase cases[] = {
        {"40_bit", TkvPDFEncryptionLevel::el40bit, "master", "view"},
        {"128_bit", TkvPDFEncryptionLevel::el128bit, "master", "view"},
        {"128_bit_empty_user", TkvPDFEncryptionLevel::el128bit, "master", ""},
        {"40_bit_empty_owner_takes_user", TkvPDFEncryptionLevel::el40bit, "", "view"},
        {"long_passwords", TkvPDFEncryptionLevel::el128bit, "an owner password longer than 32",
         "a user password also past 32 bytes"},
    };
    const auto permissions = Permissions({Type::AllowPrint, Type::AllowCopy});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The creation date feeds the file identifier, so a fixed date makes every run derive the
        // same values.
        const TkvPDFEncryption encryption(Settings(c.level, c.owner, c.user, permissions),
                                          "D:20240102030405Z");
        const TkvEncryptionValues values = ValuesOf(encryption);
        // When writing, an empty owner password is replaced by the user password, so the user
        // password is what opens as owner.
        const std::string owner = std::string(c.owner).empty() ? c.user : c.owner;

        TkvPDFDecrypt asOwner;
        asOwner.Configure(values);
        TkvPDFEncryptionSettings ownerSettings;
        ASSERT_TRUE(asOwner.CheckPassword(owner, ownerSettings));
        EXPECT_TRUE(asOwner.IsOwner);
        EXPECT_TRUE(ownerSettings.Enabled());
        EXPECT_EQ(ownerSettings.OwnerPassword(), owner);
        EXPECT_EQ(ownerSettings.UserPassword(), std::string(c.user).substr(0, 32));
        EXPECT_EQ(ownerSettings.UserPermissions(), TkvUserPermissions::All());
        EXPECT_EQ(ownerSettings.Level(), c.level);
        EXPECT_TRUE(ownerSettings.Editable());
        // Key can hold more bytes than the level's key, so only the prefix of the level's key
        // length is compared.
        EXPECT_EQ(Hex(asOwner.Key).substr(0, 2 * KeyLengthOf(c.level)),
                  Hex(encryption.Key).substr(0, 2 * KeyLengthOf(c.level)));

        // Both sides use object 12 generation 0, since the object number and generation enter the
        // per-object key.
        std::string data = "string or stream bytes";
        encryption.EncryptBytes(data, 12, 0);
        EXPECT_NE(data, "string or stream bytes");
        asOwner.DecryptBytes(data, 12, 0);
        EXPECT_EQ(data, "string or stream bytes");

        if (std::string(c.owner).empty()) {
            continue; // the user password is the owner password too
        }
        TkvPDFDecrypt asUser;
        asUser.Configure(values);
        // A fixed Clock makes the generated owner password in the locked settings comparable with
        // GenerateOwnerPassword for the same moment.
        asUser.Clock = [] { return std::time_t{1700000000}; };
        TkvPDFEncryptionSettings userSettings;
        ASSERT_TRUE(asUser.CheckPassword(c.user, userSettings));
        EXPECT_FALSE(asUser.IsOwner);
        EXPECT_EQ(userSettings.UserPassword(), c.user);
        EXPECT_EQ(userSettings.StoredOwnerPassword(),
                  TkvPDFDecrypt::GenerateOwnerPassword(1700000000));
        EXPECT_EQ(userSettings.OwnerPassword(), ""); // locked
        // At 128 bits the written permissions come back as they were. At 40 bits the four extended
        // ones are granted anyway, so the expected set is read back from P with the 40-bit rule.
        const auto expected = c.level == TkvPDFEncryptionLevel::el128bit
                                  ? permissions
                                  : PermissionsFromP(encryption.PValue(), false);
        EXPECT_EQ(userSettings.UserPermissions(), expected);
        EXPECT_FALSE(userSettings.Editable());

        TkvPDFDecrypt wrong;
        wrong.Configure(values);
        TkvPDFEncryptionSettings untouched;
        EXPECT_FALSE(wrong.CheckPassword("wrong", untouched));
        EXPECT_FALSE(untouched.Enabled());
        EXPECT_TRUE(untouched.Editable());
    }
}

// The first /ID and the four /P bytes both enter the key. An unsigned /P or a 16-byte literal /ID
// still opens the file, while dropping the identifier or changing P makes the empty user password
// fail.
TEST(TkvPDFDecrypt, FileIdAndPEnterTheKey) {
    const TkvPDFEncryption encryption(
        Settings(TkvPDFEncryptionLevel::el128bit, "o", "", TkvUserPermissions::All()), "");
    TkvEncryptionValues values = ValuesOf(encryption);
    // The same /P written as an unsigned number opens the same way.
    values.P = static_cast<std::int64_t>(static_cast<std::uint32_t>(encryption.PValue()));
    TkvPDFDecrypt twin;
    twin.Configure(values);
    EXPECT_TRUE(twin.CheckUser(""));
    // A 16-byte literal /ID is the same identifier as its hexadecimal form.
    values.FileID = std::string(reinterpret_cast<const char*>(encryption.FileIDValue().data()), 16);
    TkvPDFDecrypt literal;
    literal.Configure(values);
    EXPECT_TRUE(literal.CheckUser(""));
    // Without /ID, no identifier enters the key: the password no longer matches this file.
    values.FileID.reset();
    TkvPDFDecrypt noId;
    noId.Configure(values);
    EXPECT_FALSE(noId.FileID.has_value());
    EXPECT_FALSE(noId.CheckUser(""));
    // Another P changes the key.
    values = ValuesOf(encryption);
    values.P = -3904;
    TkvPDFDecrypt otherP;
    otherP.Configure(values);
    EXPECT_FALSE(otherP.CheckUser(""));
}

TEST(TkvPDFDecrypt, KnownAnswers) {
    // Values computed independently (MD5 and RC4 of a script) for the standard algorithms.
    struct KnownCase {
        const char* name;
        std::int64_t length;
        const char* o;
        const char* u;
        std::int64_t p;
        std::optional<std::string> id;
        const char* owner;
        const char* user;
        const char* key;
    };
    const KnownCase cases[] = {
        // Without /ID no identifier enters the key derivation.
        {"40_bit_no_id", 40, "C92422687FACEE686E373F10B5C7D04738053152F7E2EE30E11C69EC442576AB",
         "FCA0D3420C22BF6A1D2D96391839756E5528E11A9A6CCFFC5F7864E6E4E0AC2C", -4, std::nullopt,
         "owner", "", "c1dcdca02b"},
        {"128_bit_no_id", 128, "566FA873EE33C797CD3B904FDADF814AFA34DF9A38F6ED41B984E2C6DA2AA6F5",
         "E3A96CB1545872A8A87F9E3907059B8900000000000000000000000000000000", -4, std::nullopt,
         "owner", "", "e4ebe01a6c0c044483e2f99d7875f8e5"},
        {"128_bit_with_id", 128, "0BA3835F88F90388E74E54584125CE142BE0DE24C6B0D37746E075B891756671",
         "9F766DCF71CCD12506EA4B388B057A6D00000000000000000000000000000000", -3904,
         "66d36a30a97e0f16f39955c6221e0c2a", "owner", "user", "b8451c0c9675336f31c2f3072a168fb7"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TkvEncryptionValues values;
        values.Filter = "/Standard";
        // V and R follow the length, using V 1 R 2 at 40 bits and V 2 R 3 at 128 bits, the pairs
        // CheckSupportedHandler accepts.
        values.V = c.length == 40 ? 1 : 2;
        values.R = c.length == 40 ? 2 : 3;
        values.Length = c.length;
        values.O = std::string("<") + c.o + ">";
        values.U = std::string("<") + c.u + ">";
        values.P = c.p;
        values.FileID = c.id;
        TkvPDFDecrypt user;
        user.Configure(values);
        ASSERT_TRUE(user.CheckUser(c.user));
        EXPECT_EQ(Hex(user.Key).substr(0, std::string(c.key).size()), c.key);
        // FileKey is compared as 32 hex digits. Past a 5-byte 40-bit key the remaining bytes are
        // zero, and for a 16-byte key both sides of the comparison are empty.
        EXPECT_EQ(Hex(user.FileKey).substr(std::string(c.key).size()),
                  std::string(32 - std::string(c.key).size(), '0'));
        TkvPDFDecrypt owner;
        owner.Configure(values);
        std::string derived;
        // CheckOwner recovers the user password from /O and writes it through the out parameter,
        // so an empty user password comes back empty. The user password itself is not accepted as
        // owner.
        ASSERT_TRUE(owner.CheckOwner(c.owner, &derived));
        EXPECT_EQ(derived, c.user);
        EXPECT_FALSE(owner.CheckOwner(c.user));
        // An identifier that the file was not made with changes the key.
        values.FileID = c.id.has_value() ? "00000000000000000000000000000000"
                                         : "66d36a30a97e0f16f39955c6221e0c2a";
        TkvPDFDecrypt otherId;
        otherId.Configure(values);
        EXPECT_FALSE(otherId.CheckUser(c.user));
    }
}

// The password is a fixed eight-character prefix, then the local time as YYYYMMDDhhmmss, then a
// decimal number no larger than 2147483646. The number changes from one second to the next.
TEST(TkvPDFDecrypt, GeneratedOwnerPassword) {
    const std::time_t moment = 1700000000;
    const std::tm fields = platform::ToLocalTime(moment).Fields;
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "%04d%02d%02d%02d%02d%02d", fields.tm_year + 1900,
                  fields.tm_mon + 1, fields.tm_mday, fields.tm_hour, fields.tm_min, fields.tm_sec);
    const std::string password = TkvPDFDecrypt::GenerateOwnerPassword(moment);
    ASSERT_GT(password.size(), 8U + 14U);
    EXPECT_EQ(password.substr(0, 8), "KVPDFLIB");
    EXPECT_EQ(password.substr(8, 14), stamp);
    const std::string number = password.substr(22);
    EXPECT_EQ(number.find_first_not_of("0123456789"), std::string::npos);
    EXPECT_LE(std::stoll(number), 2147483646LL);
    EXPECT_EQ(TkvPDFDecrypt::GenerateOwnerPassword(moment), password); // seeded from the clock
    EXPECT_NE(TkvPDFDecrypt::GenerateOwnerPassword(moment + 1).substr(22), number);
}

// The writer picks V 1, R 2 and length 40, or V 2, R 3 and length 128. At 128 bits /U holds 16
// computed bytes followed by 16 zero bytes, shown by its last 32 hex digits being 0.
TEST(TkvPDFEncryption, ValuesForWriting) {
    const TkvPDFEncryption e40(Settings(TkvPDFEncryptionLevel::el40bit, "o", "u"), "D:2024");
    EXPECT_EQ(e40.VValue(), 1);
    EXPECT_EQ(e40.RValue(), 2);
    EXPECT_EQ(e40.LengthValue(), 40);
    EXPECT_EQ(e40.PValue(), -4);
    const TkvPDFEncryption e128(
        Settings(TkvPDFEncryptionLevel::el128bit, "o", "u", TkvUserPermissions::None()), "D:2024");
    EXPECT_EQ(e128.VValue(), 2);
    EXPECT_EQ(e128.RValue(), 3);
    EXPECT_EQ(e128.LengthValue(), 128);
    EXPECT_EQ(e128.PValue(), -3904);
    EXPECT_EQ(Hex(e128.UValue()).substr(32), std::string(32, '0'));
    // The identifier is MD5 of "Output1.pdf" and the creation date: the same for both.
    EXPECT_EQ(Hex(e40.FileIDValue()), Hex(e128.FileIDValue()));
    const TkvPDFEncryption otherDate(Settings(TkvPDFEncryptionLevel::el40bit, "o", "u"), "");
    EXPECT_NE(Hex(otherDate.FileIDValue()), Hex(e40.FileIDValue()));
    // PaddedPasswords holds the padded owner password in its first 32 bytes and the padded user
    // password in the next 32.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(e40.PaddedPasswords.data()), 1), "o");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(e40.PaddedPasswords.data()) + 32, 1), "u");
    // The object key: MD5 of the key and five bytes of number and generation, n + 5 bytes.
    EXPECT_EQ(e40.ObjectKey(1, 0).size(), 10U);
    EXPECT_EQ(e128.ObjectKey(1, 0).size(), 16U);
    EXPECT_NE(e128.ObjectKey(1, 0), e128.ObjectKey(1, 1));
    EXPECT_NE(e128.ObjectKey(1, 0), e128.ObjectKey(0x10001, 0));
    // Only the three low bytes of the object number count.
    EXPECT_EQ(e128.ObjectKey(0x01000001, 0), e128.ObjectKey(1, 0));
}

struct OpenedFile {
    TkvPDFDecrypt Decrypt;
    TkvPDFEncryptionSettings Settings;
    bool Accepted = false;
};

// Decrypts every Flate stream of the file and checks that it inflates; returns how many did.
int InflateEveryStream(const testsupport::ScannedPdf& pdf, const TkvPDFDecrypt& decrypt) {
    int count = 0;
    for (const auto& [number, object] : pdf.Objects) {
        const testsupport::ScanValue* filter = object.Value.Get("Filter");
        if (!object.IsStream || filter == nullptr || !filter->IsName("FlateDecode") ||
            object.Data.empty()) {
            continue;
        }
        std::string data = object.Data;
        // Each stream is decrypted with its own object number and generation before inflating.
        // Only non-empty Flate streams are counted, so a count of zero means nothing was checked.
        decrypt.DecryptBytes(data, number, static_cast<std::uint16_t>(object.Generation));
        EXPECT_NO_THROW(TkvFlateFilter().DecodeString(data)) << "object " << number;
        ++count;
    }
    return count;
}

// Builds a five-object plain PDF and has qpdf encrypt it with RC4 (--use-aes=n at 128 bits) and
// compressed streams, then returns the encrypted bytes. Paths and passwords are placed inside
// single quotes, so none of them may contain one.
std::string QpdfEncrypt(const testsupport::TempDir& dir, const std::string& user,
                        const std::string& owner, int bits) {
    const std::string plain = testsupport::PdfBuilder()
                                  .Object(1, "<< /Type /Catalog /Pages 2 0 R /Secret 4 0 R >>")
                                  .Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>")
                                  .Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 "
                                             "200] /Contents 5 0 R >>")
                                  .Object(4, "(Secret text)")
                                  .Stream(5, "", "BT /F1 12 Tf (Page text) Tj ET")
                                  .Trailer("/Root 1 0 R")
                                  .Build();
    EXPECT_TRUE(testsupport::WriteFileBytes(dir / "in.pdf", plain));
    const std::string out = (dir / ("out" + std::to_string(bits) + ".pdf")).string();
    const std::string command = "qpdf --allow-weak-crypto --compress-streams=y --encrypt '" + user +
                                "' '" + owner + "' " + std::to_string(bits) +
                                (bits == 128 ? " --use-aes=n" : "") + " -- '" +
                                (dir / "in.pdf").string() + "' '" + out + "'";
    EXPECT_EQ(testsupport::RunCommand(command), 0) << command;
    return testsupport::ReadFileBytes(out);
}

// Each password is tried on a fresh decryptor. The owner password opens as owner, the user
// password as user, and an empty or differently cased one fails. Once a password is accepted, the
// recovered user password, the level, the one secret string and the one content stream are
// checked.
TEST(QpdfFiles, OpenWithEitherPasswordAndDecrypt) {
    if (!testsupport::HaveProgram("qpdf")) {
        GTEST_SKIP() << "qpdf is not installed";
    }
    const testsupport::TempDir dir;
    for (const int bits : {40, 128}) {
        SCOPED_TRACE(bits);
        const auto pdf = testsupport::ScanPdf(QpdfEncrypt(dir, "view", "master", bits));
        // An empty optional here means no encryption values could be gathered from the scanned
        // file, and the case stops.
        const auto values = testing::ReadEncryptionValues(pdf);
        ASSERT_TRUE(values.has_value());
        struct PasswordCase {
            const char* password;
            bool accepted;
            bool owner;
        };
        for (const PasswordCase& c :
             {PasswordCase{"master", true, true}, PasswordCase{"view", true, false},
              PasswordCase{"", false, false}, PasswordCase{"Master", false, false}}) {
            SCOPED_TRACE(c.password);
            TkvPDFDecrypt decrypt;
            decrypt.Configure(*values);
            TkvPDFEncryptionSettings settings;
            ASSERT_EQ(decrypt.CheckPassword(c.password, settings), c.accepted);
            EXPECT_EQ(decrypt.IsOwner, c.owner);
            if (!c.accepted) {
                continue;
            }
            EXPECT_EQ(settings.UserPassword(), "view");
            EXPECT_EQ(settings.Level(), bits == 40 ? TkvPDFEncryptionLevel::el40bit
                                                   : TkvPDFEncryptionLevel::el128bit);
            int secrets = 0;
            // The built file has one string object, so a count of exactly one shows that both the
            // key and the per-object numbers were right.
            for (const auto& [number, object] : pdf.Objects) {
                if (object.Value.Kind != testsupport::ScanValue::Type::String) {
                    continue;
                }
                std::string content = object.Value.Text;
                decrypt.DecryptBytes(content, number,
                                     static_cast<std::uint16_t>(object.Generation));
                secrets += content == "Secret text" ? 1 : 0;
            }
            EXPECT_EQ(secrets, 1);
            EXPECT_EQ(InflateEveryStream(pdf, decrypt), 1);
        }
    }
}

// For corpus files, RC4 revisions 2 and 3 open or fail according to the password. Other handlers
// and refused values raise in Configure before any password is tried. A user-level open must
// report the permissions read from /P.
TEST(CorpusFiles, OpenRc4FilesAndRefuseOtherHandlers) {
    const auto corpus = testsupport::CorpusDir();
    if (!corpus.has_value()) {
        GTEST_SKIP() << "the corpus folder ../shared/corpus is not present";
    }
    enum class Outcome { Owner, User, Wrong, Refused };
    struct CorpusCase {
        const char* file;
        const char* password;
        Outcome outcome;
    };
    const CorpusCase cases[] = {
        // Its owner password is empty too.
        {"enc-R2,V1.pdf", "", Outcome::Owner},
        {"enc-R2,V1.pdf", "wrong", Outcome::Wrong},
        {"enc-R2,V1,U=view,O=master.pdf", "view", Outcome::User},
        {"enc-R2,V1,U=view,O=master.pdf", "master", Outcome::Owner},
        {"enc-R2,V1,U=view,O=master.pdf", "", Outcome::Wrong},
        {"enc-R3,V2,O=master.pdf", "", Outcome::User},
        {"enc-R3,V2,O=master.pdf", "master", Outcome::Owner},
        {"enc-R3,V2,U=view,O=view.pdf", "view", Outcome::Owner},
        {"enc-R3,V2,U=view,O=view.pdf", "", Outcome::Wrong},
        {"encrypted-40-bit-R3.pdf", "623", Outcome::Refused},
        {"bad-encryption-length.pdf", "", Outcome::Refused},
        {"V4.pdf", "", Outcome::Refused},
        {"V4-aes.pdf", "", Outcome::Refused},
        {"c-r5-in.pdf", "user3", Outcome::Refused},
        {"enc-XI-R6,V5,O=master.pdf", "", Outcome::Refused},
        {"encrypted-positive-P.pdf", "", Outcome::Refused},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " / " + c.password);
        const std::string bytes = testsupport::ReadFileBytes(*corpus / "peer" / c.file);
        ASSERT_FALSE(bytes.empty());
        const auto pdf = testsupport::ScanPdf(bytes);
        const auto values = testing::ReadEncryptionValues(pdf);
        ASSERT_TRUE(values.has_value());
        TkvPDFDecrypt decrypt;
        if (c.outcome == Outcome::Refused) {
            EXPECT_THROW(decrypt.Configure(*values), EUnsupportedSecurityHandler);
            continue;
        }
        decrypt.Configure(*values);
        TkvPDFEncryptionSettings settings;
        const bool accepted = decrypt.CheckPassword(c.password, settings);
        EXPECT_EQ(accepted, c.outcome != Outcome::Wrong);
        EXPECT_EQ(decrypt.IsOwner, c.outcome == Outcome::Owner);
        if (accepted) {
            EXPECT_GT(InflateEveryStream(pdf, decrypt), 0);
            if (c.outcome == Outcome::User) {
                EXPECT_EQ(settings.UserPermissions(), decrypt.PermissionsFromP());
            }
        }
    }
}

// A small PDF encrypted by TkvPDFEncryption, laid out the way the writer lays it out.
std::string WriteEncrypted(const TkvPDFEncryption& encryption) {
    // The string of object 4 and the content of object 5 are encrypted with those object numbers
    // and generation 0, matching the numbers PdfBuilder gives them below.
    std::string secret = "Secret text";
    encryption.EncryptBytes(secret, 4, 0);
    std::string content = "BT /F1 12 Tf 10 10 Td (Page text) Tj ET";
    encryption.EncryptBytes(content, 5, 0);
    // The identifier the key was derived with is written as both /ID entries.
    const std::string id = "<" + Hex(encryption.FileIDValue()) + ">";
    return testsupport::PdfBuilder()
        .Object(1, "<< /Type /Catalog /Pages 2 0 R /Secret 4 0 R >>")
        .Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>")
        .Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 5 0 R >>")
        .Object(4, "<" + Hex(secret) + ">")
        .Stream(5, "", content)
        .Object(6, "<< /Filter /Standard /O <" + Hex(encryption.OValue()) + "> /U <" +
                       Hex(encryption.UValue()) + "> /P " + std::to_string(encryption.PValue()) +
                       " /V " + std::to_string(encryption.VValue()) + " /R " +
                       std::to_string(encryption.RValue()) + " /Length " +
                       std::to_string(encryption.LengthValue()) + " >>")
        .Trailer("/Root 1 0 R /Encrypt 6 0 R /ID [" + id + id + "]")
        .Build();
}

// Redirects both stdout and stderr to a file in dir and returns its bytes; the command's exit
// status is ignored.
std::string RunAndCapture(const std::string& command, const testsupport::TempDir& dir) {
    const auto output = dir / "qpdf-output.txt";
    testsupport::RunCommand(command + " > '" + output.string() + "' 2>&1");
    return testsupport::ReadFileBytes(output);
}

// qpdf must check the file with the user password, tell the owner and user passwords apart, and
// report the expected R, P and permission lines. -3900 is -3904 with the print bit 4 added.
TEST(QpdfFiles, ReadWhatTkvPDFEncryptionWrote) {
    if (!testsupport::HaveProgram("qpdf")) {
        GTEST_SKIP() << "qpdf is not installed";
    }
    const testsupport::TempDir dir;
    struct WriteCase {
        const char* name;
        TkvPDFEncryptionLevel level;
        TkvUserPermissions permissions;
        std::vector<std::string> lines; // expected in qpdf's permission report
    };
    const WriteCase cases[] = {
        {"40_bit_all",
         TkvPDFEncryptionLevel::el40bit,
         TkvUserPermissions::All(),
         {"R = 2", "P = -4", "print low resolution: allowed", "modify other: allowed"}},
        {"128_print_only",
         TkvPDFEncryptionLevel::el128bit,
         Permissions({Type::AllowPrint}),
         {"R = 3", "P = -3900", "print low resolution: allowed",
          "print high resolution: not allowed", "extract for any purpose: not allowed",
          "modify other: not allowed"}},
        {"128_all",
         TkvPDFEncryptionLevel::el128bit,
         TkvUserPermissions::All(),
         {"R = 3", "P = -4", "print high resolution: allowed",
          "modify document assembly: allowed"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const TkvPDFEncryption encryption(Settings(c.level, "master", "view", c.permissions),
                                          "D:20240102030405Z");
        const auto file = dir / (std::string(c.name) + ".pdf");
        ASSERT_TRUE(testsupport::WriteFileBytes(file, WriteEncrypted(encryption)));
        const std::string path = "'" + file.string() + "'";
        EXPECT_EQ(
            testsupport::RunCommand("qpdf --check --password=view " + path + " >/dev/null 2>&1"),
            0);
        const std::string asOwner =
            RunAndCapture("qpdf --show-encryption --password=master " + path, dir);
        EXPECT_NE(asOwner.find("Supplied password is owner password"), std::string::npos)
            << asOwner;
        const std::string asUser =
            RunAndCapture("qpdf --show-encryption --password=view " + path, dir);
        EXPECT_NE(asUser.find("Supplied password is user password"), std::string::npos) << asUser;
        for (const auto& line : c.lines) {
            EXPECT_NE(asUser.find(line), std::string::npos) << line << "\n" << asUser;
        }
        const auto decrypted = dir / "decrypted.pdf";
        // The --qdf output leaves stream contents uncompressed, so the page text can be found as
        // plain bytes.
        EXPECT_EQ(testsupport::RunCommand("qpdf --password=view --decrypt --qdf " + path + " '" +
                                          decrypted.string() + "' >/dev/null 2>&1"),
                  0);
        const std::string plain = testsupport::ReadFileBytes(decrypted);
        EXPECT_NE(plain.find("(Secret text)"), std::string::npos);
        EXPECT_NE(plain.find("(Page text) Tj"), std::string::npos);
    }
}

} // namespace
} // namespace pdfalt
