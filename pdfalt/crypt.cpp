/*
 * Implements the RC4 security handler of PDF with 40-bit keys (revision 2) and 128-bit keys
 * (revision 3). TkvPDFDecrypt reads the values of an encryption dictionary and tests passwords
 * against them. TkvPDFEncryption computes /O, /U, /P and the file key for writing. Both derive
 * per-object RC4 keys from Key through TkvBasePDFCrypt::ObjectKey. On the reading side, Configure
 * (or the four setters it calls) must come before CheckPassword, and a matching password stores
 * the file key that DecryptBytes then uses. Permissions map to and from /P through the one table
 * kPermissionBits, and TkvPDFEncryptionSettings setters throw whenever m_editable is false.
 */
#include "crypt.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <random>

#include "pdfalt/errors.h"
#include "platform/crypto.h"
#include "platform/crypto_provider.h"
#include "platform/time_zone.h"

namespace pdfalt {

// Pads every password to 32 bytes and is the known plaintext of the /U check; CheckOwner looks for
// its first two bytes to find where a recovered user password ends.
const std::array<std::uint8_t, 32> kPasswordPadding = {
    0x28, 0xBF, 0x4E, 0x5E, 0x4E, 0x75, 0x8A, 0x41, 0x64, 0x00, 0x4E, 0x56, 0xFF, 0xFA, 0x01, 0x08,
    0x2E, 0x2E, 0x00, 0xB6, 0xD0, 0x68, 0x3E, 0x80, 0x2F, 0x0C, 0xA9, 0xFE, 0x64, 0x53, 0x69, 0x7A};

namespace {

using Digest = std::array<std::uint8_t, 16>;

// The 50 extra MD5 rounds of 128-bit keys.
constexpr int kRehashRounds = 50;
// The 20 RC4 passes over /O and /U of 128-bit keys.
constexpr std::uint8_t kRc4Passes = 20;

// Views the array's bytes as chars without copying, so the view is valid only while the array
// lives.
template <std::size_t N> std::string_view AsView(const std::array<std::uint8_t, N>& bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), N};
}

// MD5 over the concatenation of `parts`.
Digest Md5(std::initializer_list<std::string_view> parts) {
    platform::Md5Digest md5;
    for (const std::string_view part : parts) {
        md5.Update(part);
    }
    const std::string bytes = md5.Final();
    Digest digest{};
    // A digest of any other length means the provider failed, and it is reported rather than
    // copied short.
    if (bytes.size() != digest.size()) {
        throw ECryptoError("MD5 failed");
    }
    std::copy(bytes.begin(), bytes.end(), digest.begin());
    return digest;
}

// RC4 with `key` over `data`, in place (RC4 is its own inverse).
void Rc4(std::string_view key, std::string& data) {
    std::string out = platform::Rc4(key, data);
    // A result of the wrong length, or an empty key, throws ECryptoError; `data` is replaced only
    // on success, so a failure leaves it untouched.
    if (out.size() != data.size() || key.empty()) {
        throw ECryptoError("RC4 failed");
    }
    data = std::move(out);
}

template <std::size_t N> void Rc4(std::string_view key, std::array<std::uint8_t, N>& data) {
    // The bytes go through a string for the string overload; N bytes come back, since a change in
    // size would have thrown.
    std::string bytes(AsView(data));
    Rc4(key, bytes);
    std::copy(bytes.begin(), bytes.end(), data.begin());
}

// The 20 passes of 128-bit keys: RC4 with every key byte XOR i, for i = first, ..., last.
template <std::size_t N>
void Rc4Passes(std::string_view key, std::array<std::uint8_t, N>& data, bool descending) {
    // passKey starts as a copy so that it has the key's length; each pass overwrites all of its
    // bytes.
    std::string passKey(key);
    for (std::uint8_t step = 0; step < kRc4Passes; ++step) {
        // Ascending gives i = 0 to 19 for encrypting and descending gives 19 to 0 for undoing it;
        // pass 0 XORs with 0 and so uses the key itself.
        const std::uint8_t i = descending ? static_cast<std::uint8_t>(kRc4Passes - 1 - step) : step;
        for (std::size_t k = 0; k < key.size(); ++k) {
            passKey[k] = static_cast<char>(static_cast<std::uint8_t>(key[k]) ^ i);
        }
        Rc4(passKey, data);
    }
}

// MD5 hashed again 50 times over its own first 16 bytes, for 128-bit keys.
Digest Rehash(Digest digest, TkvPDFEncryptionLevel level) {
    // 40-bit keys skip the extra rounds and use the first MD5 as it is.
    if (level == TkvPDFEncryptionLevel::el128bit) {
        for (int round = 0; round < kRehashRounds; ++round) {
            digest = Md5({AsView(digest)});
        }
    }
    return digest;
}

std::string_view FileIDView(const std::optional<std::array<std::uint8_t, 16>>& fileID) {
    // Without a file ID an empty view is hashed, which adds no bytes to MD5.
    return fileID.has_value() ? AsView(*fileID) : std::string_view();
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// Decodes hexadecimal digits (white space skipped, an odd final digit completed with 0) into
// the leading bytes of `out`; false on any other character. Digits beyond `out` are ignored.
template <std::size_t N>
bool DecodeHexInto(std::string_view digits, std::array<std::uint8_t, N>& out) {
    out.fill(0);
    std::size_t nibble = 0;
    for (const char c : digits) {
        // The null byte is skipped as white space too.
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\0') {
            continue;
        }
        const int value = HexValue(c);
        if (value < 0) {
            return false;
        }
        // nibble / 2 is the byte index and even nibbles fill the high half: "A1 B" gives A1, B0.
        // Digits past N bytes are still checked for being hex but are not stored.
        if (nibble / 2 < N) {
            out[nibble / 2] =
                static_cast<std::uint8_t>(out[nibble / 2] | (nibble % 2 == 0 ? value << 4 : value));
        }
        ++nibble;
    }
    return true;
}

// The 32 bytes of an /O or /U string given as Text with delimiters; false when malformed.
bool StringValue(std::string_view text, std::array<std::uint8_t, 32>& out) {
    if (text.size() < 2) {
        return false;
    }
    // The first and last characters are taken as delimiters and dropped; '<' at the front selects
    // hex, anything else is copied as a literal.
    const std::string_view content = text.substr(1, text.size() - 2);
    if (text.front() == '<') {
        return DecodeHexInto(content, out);
    }
    // The reader has already unescaped the literal; we copy its bytes as they are (unescaping
    // a second time would change values that hold a backslash).
    out.fill(0);
    // Literal content longer than 32 bytes is cut, and shorter content is followed by zeros.
    std::copy_n(content.begin(), std::min(content.size(), out.size()), out.begin());
    return true;
}

// Least significant byte first: 0x12345678 gives 78 56 34 12.
void SetLittleEndian32(std::array<std::uint8_t, 4>& out, std::uint32_t value) {
    for (std::size_t i = 0; i < 4; ++i) {
        out[i] = static_cast<std::uint8_t>(value >> (8 * i));
    }
}

// One row per permission, shared by PermissionsFromP and PFromPermissions so that both directions
// use the same bit values.
struct PermissionBit {
    TkvUserPermissionsType Type;
    std::uint32_t Bit;
    bool Extended; // counts only with 128-bit keys
};

constexpr PermissionBit kPermissionBits[] = {
    {TkvUserPermissionsType::AllowPrint, 4, false},
    {TkvUserPermissionsType::AllowModify, 8, false},
    {TkvUserPermissionsType::AllowCopy, 16, false},
    {TkvUserPermissionsType::AllowAnnotation, 32, false},
    {TkvUserPermissionsType::AllowFormFill, 256, true},
    {TkvUserPermissionsType::AllowAccessibility, 512, true},
    {TkvUserPermissionsType::AllowDocAssembly, 1024, true},
    {TkvUserPermissionsType::AllowHighResPrint, 2048, true},
};

} // namespace

std::size_t KeyLengthOf(TkvPDFEncryptionLevel level) {
    // Only el40bit gives 5 bytes; any other level gives 16.
    return level == TkvPDFEncryptionLevel::el40bit ? 5 : 16;
}

TkvUserPermissions PermissionsFromP(std::int64_t p, bool withExtendedBits) {
    // Starts from every permission and removes each one whose bit is clear; without
    // withExtendedBits the four extended permissions stay allowed whatever /P says. For example,
    // /P -44 has 4 and 16 set but 8 and 32 clear, which removes modify and annotation.
    TkvUserPermissions permissions = TkvUserPermissions::All();
    for (const auto& entry : kPermissionBits) {
        if ((!entry.Extended || withExtendedBits) &&
            (static_cast<std::uint64_t>(p) & entry.Bit) == 0) {
            permissions.Exclude(entry.Type);
        }
    }
    return permissions;
}

std::int32_t PFromPermissions(TkvUserPermissions permissions, TkvPDFEncryptionLevel level) {
    const bool wide = level == TkvPDFEncryptionLevel::el128bit;
    // The start value sets every bit that no permission owns: -64 sets all bits from 64 up, and
    // -3904 is the same without 256, 512, 1024 and 2048, which the loop adds back one by one.
    std::uint32_t p = static_cast<std::uint32_t>(wide ? -3904 : -64);
    for (const auto& entry : kPermissionBits) {
        // For 40-bit keys the extended permissions are skipped, but -64 already has their bits
        // set.
        if (!permissions.Contains(entry.Type) || (entry.Extended && !wide)) {
            continue;
        }
        // High-resolution printing is written only when printing itself is allowed.
        if (entry.Type == TkvUserPermissionsType::AllowHighResPrint &&
            !permissions.Contains(TkvUserPermissionsType::AllowPrint)) {
            continue;
        }
        p |= entry.Bit;
    }
    // Example: with a 128-bit key and only print and copy allowed, p is -3904 | 4 | 16, which is
    // -3884.
    return static_cast<std::int32_t>(p);
}

void TkvPDFEncryptionSettings::CheckEditable() const {
    if (!m_editable) {
        throw EEncryptionSettingsLocked("User cannot change encryption settings");
    }
}

void TkvPDFEncryptionSettings::SetEnabled(bool enabled) {
    CheckEditable();
    m_enabled = enabled;
}

void TkvPDFEncryptionSettings::SetLevel(TkvPDFEncryptionLevel level) {
    CheckEditable();
    m_level = level;
}

std::string TkvPDFEncryptionSettings::OwnerPassword() const {
    // Settings that are not editable return an empty owner password.
    return m_editable ? m_ownerPassword : std::string();
}

void TkvPDFEncryptionSettings::SetOwnerPassword(std::string password) {
    CheckEditable();
    m_ownerPassword = std::move(password);
}

void TkvPDFEncryptionSettings::SetUserPassword(std::string password) {
    CheckEditable();
    m_userPassword = std::move(password);
}

void TkvPDFEncryptionSettings::SetUserPermissions(TkvUserPermissions permissions) {
    CheckEditable();
    m_userPermissions = permissions;
}

std::array<std::uint8_t, 32> PadPassword(std::string_view password) {
    std::array<std::uint8_t, 32> padded{};
    const std::size_t used = std::min(password.size(), padded.size());
    std::copy_n(platform::AsBytes(password), used, padded.begin());
    // The padding fills whatever the password leaves: a 5-byte password takes the first 27 padding
    // bytes, and a password of 32 bytes or more takes none and is cut at 32.
    std::copy_n(kPasswordPadding.begin(), padded.size() - used, padded.begin() + used);
    return padded;
}

TkvBasePDFCrypt::TkvBasePDFCrypt() {
    // The crypto providers are set up before any MD5 or RC4 call made through this object.
    platform::EnsureCryptoProviders();
}

TkvPDFEncryptionLevel TkvBasePDFCrypt::EncryptionLevel() const {
    // Level 0 means 40-bit; any other value means 128-bit.
    return Level == 0 ? TkvPDFEncryptionLevel::el40bit : TkvPDFEncryptionLevel::el128bit;
}

std::size_t TkvBasePDFCrypt::KeyLength() const {
    return KeyLengthOf(EncryptionLevel());
}

std::string TkvBasePDFCrypt::ObjectKey(std::int32_t objectNumber, std::uint16_t generation) const {
    const auto number = static_cast<std::uint32_t>(objectNumber);
    // The salt is the low three bytes of the object number and the two bytes of the generation,
    // least significant first: object 10, generation 0 gives 0A 00 00 00 00.
    const std::array<std::uint8_t, 5> salt = {
        static_cast<std::uint8_t>(number), static_cast<std::uint8_t>(number >> 8),
        static_cast<std::uint8_t>(number >> 16), static_cast<std::uint8_t>(generation),
        static_cast<std::uint8_t>(generation >> 8)};
    const std::size_t n = KeyLength();
    const Digest digest = Md5({AsView(Key).substr(0, n), AsView(salt)});
    // The object key is n + 5 bytes, capped at 16: 10 bytes for 40-bit keys and 16 for 128-bit
    // keys.
    return std::string(AsView(digest).substr(0, std::min<std::size_t>(n + 5, 16)));
}

void TkvBasePDFCrypt::ApplyObjectKey(std::string& data, std::int32_t objectNumber,
                                     std::uint16_t generation) const {
    // Empty data is left as it is, without computing a key.
    if (!data.empty()) {
        Rc4(ObjectKey(objectNumber, generation), data);
    }
}

void CheckSupportedHandler(const TkvEncryptionValues& values) {
    if (values.Filter != "/Standard") {
        throw EUnsupportedSecurityHandler(
            "Unsupported security handler: only the standard security handler (/Standard) "
            "can be opened");
    }
    // A missing /V or /R counts as 0 and a missing /Length as 40; so /V 2 /R 3 /Length 128 passes,
    // while /V 2 /R 3 without /Length is read as length 40 and refused.
    const long long v = values.V.value_or(0);
    const long long r = values.R.value_or(0);
    const long long length = values.Length.value_or(40);
    const bool rc4Bits40 = r == 2 && (!values.V.has_value() || v == 1 || v == 2) && length == 40;
    const bool rc4Bits128 = r == 3 && v == 2 && length == 128;
    if (!rc4Bits40 && !rc4Bits128) {
        throw EUnsupportedSecurityHandler(FormatMessage(
            "Unsupported encryption (/V %lld /R %lld /Length %lld): only RC4 with a 40-bit key "
            "(revision 2) or a 128-bit key (revision 3) can be opened",
            v, r, length));
    }
}

void TkvPDFDecrypt::Configure(const TkvEncryptionValues& values) {
    CheckSupportedHandler(values);
    // The file ID is optional; without one, key derivation hashes no ID bytes.
    if (values.FileID.has_value()) {
        SetFileID(*values.FileID);
    }
    SetOwnerValue(values.O);
    SetUserValue(values.U);
    SetP(values.P);
    // Each setter throws its own error type, so the first bad entry in this order decides which
    // error is raised.
    SetLengthBits(values.Length);
}

void TkvPDFDecrypt::SetFileID(std::string_view text) {
    std::string digits;
    // Text shorter than 32 characters is taken as raw bytes and written out as hex digits; 32 or
    // more is taken as hex already. Either way, only exactly 32 hex digits are accepted.
    if (text.size() < 32) {
        static constexpr char kHex[] = "0123456789ABCDEF";
        for (const char c : text) {
            const auto byte = static_cast<unsigned char>(c);
            digits.push_back(kHex[byte >> 4]);
            digits.push_back(kHex[byte & 0x0F]);
        }
    } else {
        digits.assign(text);
    }
    std::array<std::uint8_t, 16> id{};
    if (digits.size() != 32 ||
        !std::all_of(digits.begin(), digits.end(), [](char c) { return HexValue(c) >= 0; })) {
        throw EInvalidFileID("Invalid FileId.");
    }
    // The result can be ignored, since the digits have just been checked to be hex.
    DecodeHexInto(digits, id);
    FileID = id;
}

void TkvPDFDecrypt::SetOwnerValue(std::string_view text) {
    if (!StringValue(text, OwnerValue)) {
        throw EInvalidOwnerKey("Invalid Owner Key.");
    }
}

void TkvPDFDecrypt::SetUserValue(std::string_view text) {
    if (!StringValue(text, UserValue)) {
        throw EInvalidUserKey("Invalid User Key.");
    }
}

void TkvPDFDecrypt::SetP(std::optional<std::int64_t> p) {
    if (!p.has_value()) {
        throw EInvalidPermission("Invalid permission in encryption dictionary");
    }
    P = *p;
    // The key takes P's low 32 bits, least significant first, so an unsigned /P and its
    // negative twin give the same key. (Filling the two high bytes with FF or 00 from the sign
    // alone would give a wrong key for a /P whose high bytes are mixed, such as 2147479744.)
    SetLittleEndian32(PBytes, static_cast<std::uint32_t>(static_cast<std::uint64_t>(*p)));
}

void TkvPDFDecrypt::SetLengthBits(std::optional<std::int64_t> length) {
    LengthBits = length.value_or(40);
    // Any length other than 40 selects 128-bit; on the Configure path CheckSupportedHandler has
    // already limited it to 40 or 128.
    Level = LengthBits == 40 ? 0 : 1;
}

TkvUserPermissions TkvPDFDecrypt::PermissionsFromP() const {
    // The extended bits count only when the length is exactly 128.
    return pdfalt::PermissionsFromP(P, LengthBits == 128);
}

std::array<std::uint8_t, 16>
TkvPDFDecrypt::UserKeyCandidate(const std::array<std::uint8_t, 32>& padded) const {
    // The file key is MD5 over the padded password, /O, the four /P bytes and the file ID,
    // rehashed for 128-bit keys, then cut to KeyLength bytes with the rest left zero.
    const Digest digest =
        Rehash(Md5({AsView(padded), AsView(OwnerValue), AsView(PBytes), FileIDView(FileID)}),
               EncryptionLevel());
    std::array<std::uint8_t, 16> key{};
    std::copy_n(digest.begin(), KeyLength(), key.begin());
    return key;
}

bool TkvPDFDecrypt::CheckUser(std::string_view password) {
    const std::array<std::uint8_t, 16> candidate = UserKeyCandidate(PadPassword(password));
    const std::string_view key = AsView(candidate).substr(0, KeyLength());
    std::array<std::uint8_t, 32> check = UserValue;
    bool right = false;
    // 40-bit: decrypting /U must give the padding itself.
    if (EncryptionLevel() == TkvPDFEncryptionLevel::el40bit) {
        Rc4(key, check);
        right = check == kPasswordPadding;
    } else {
        // 128-bit: undoing the 20 passes must give MD5 of the padding and the file ID in the first
        // 16 bytes of /U; the last 16 bytes are not compared.
        Rc4Passes(key, check, /*descending=*/true);
        const Digest expected = Md5({AsView(kPasswordPadding), FileIDView(FileID)});
        right = std::equal(expected.begin(), expected.end(), check.begin());
    }
    // Only a right password replaces the keys; a wrong one leaves the previous key in place.
    if (right) {
        FileKey = candidate;
        Key = candidate;
    }
    return right;
}

bool TkvPDFDecrypt::CheckOwner(std::string_view password, std::string* derivedUser) {
    // The owner password becomes an RC4 key which, applied to /O, recovers the padded user
    // password; that is then checked as a user password.
    const Digest digest = Rehash(Md5({AsView(PadPassword(password))}), EncryptionLevel());
    const std::string_view key = AsView(digest).substr(0, KeyLength());
    std::array<std::uint8_t, 32> candidate = OwnerValue;
    if (EncryptionLevel() == TkvPDFEncryptionLevel::el40bit) {
        Rc4(key, candidate);
    } else {
        Rc4Passes(key, candidate, /*descending=*/true);
    }
    const std::string_view padded = AsView(candidate);
    // CheckUser receives all 32 padded bytes, and PadPassword copies 32 bytes unchanged, so the
    // same key is derived.
    if (!CheckUser(padded)) {
        return false;
    }
    if (derivedUser != nullptr) {
        // The user password ends where the padding's first two bytes appear; if they are not
        // found, npos keeps all 32 bytes.
        const std::size_t end = padded.find("\x28\xBF");
        *derivedUser = std::string(padded.substr(0, end));
    }
    return true;
}

bool TkvPDFDecrypt::CheckPassword(std::string_view password, TkvPDFEncryptionSettings& settings) {
    std::string derivedUser;
    // The owner is tried first: an owner match also sets Key through CheckUser and fills in full
    // settings.
    if (CheckOwner(password, &derivedUser)) {
        IsOwner = true;
        settings.SetEnabled(true);
        settings.SetOwnerPassword(std::string(password));
        settings.SetUserPassword(derivedUser);
        // The owner keeps Permissions as held, without narrowing them by /P.
        settings.SetUserPermissions(TkvUserPermissions{Permissions});
        settings.SetLevel(EncryptionLevel());
        return true;
    }
    if (!CheckUser(password)) {
        return false;
    }
    // A user keeps only the permissions that were both held before and allowed by /P, the bitwise
    // AND of the two masks; eight permissions fit in the uint8_t.
    const TkvUserPermissions narrowed{
        static_cast<std::uint8_t>(Permissions & PermissionsFromP().Bits)};
    Permissions = narrowed.Bits;
    settings.SetEnabled(true);
    settings.SetUserPassword(std::string(password));
    // The file's owner password is not known on this path, so a new one is generated from Clock().
    settings.SetOwnerPassword(GenerateOwnerPassword(Clock()));
    settings.SetUserPermissions(narrowed);
    settings.SetLevel(EncryptionLevel());
    // Locked last, after all the setters, because each setter calls CheckEditable.
    settings.Lock();
    return true;
}

void TkvPDFDecrypt::DecryptBytes(std::string& data, std::int32_t objectNumber,
                                 std::uint16_t generation) const {
    ApplyObjectKey(data, objectNumber, generation);
}

std::string TkvPDFDecrypt::GenerateOwnerPassword(std::time_t now) {
    const std::tm fields = platform::ToLocalTime(now).Fields;
    char stamp[32];
    // Local time as fourteen digits, from year through second.
    std::snprintf(stamp, sizeof stamp, "%04d%02d%02d%02d%02d%02d", fields.tm_year + 1900,
                  fields.tm_mon + 1, fields.tm_mday, fields.tm_hour, fields.tm_min, fields.tm_sec);
    // The generator is seeded from `now`, so the result depends only on `now` and the local time
    // zone.
    std::mt19937 generator(static_cast<std::uint32_t>(now));
    std::uniform_int_distribution<std::int32_t> draw(0, 2147483646);
    return "KVPDFLIB" + std::string(stamp) + std::to_string(draw(generator));
}

TkvPDFEncryption::TkvPDFEncryption(const TkvPDFEncryptionSettings& settings,
                                   std::string_view creationDate)
    : OwnerPassword(settings.StoredOwnerPassword()), UserPassword(settings.UserPassword()) {
    Level = static_cast<std::uint8_t>(settings.Level());
    Permissions = settings.UserPermissions().Bits;
    const TkvPDFEncryptionLevel level = settings.Level();
    const std::size_t n = KeyLength();
    // The file ID is MD5 of kEncryptionFileName and the creation date, so the same date gives the
    // same ID.
    FileID = Md5({kEncryptionFileName, creationDate});

    // An empty owner password falls back to the user password when /O is made.
    const auto paddedOwner = PadPassword(OwnerPassword.empty() ? UserPassword : OwnerPassword);
    const auto paddedUser = PadPassword(UserPassword);
    // PaddedPasswords holds the owner password and then the user password, 32 bytes each.
    std::copy(paddedOwner.begin(), paddedOwner.end(), PaddedPasswords.begin());
    std::copy(paddedUser.begin(), paddedUser.end(), PaddedPasswords.begin() + 32);

    const Digest ownerDigest = Rehash(Md5({AsView(paddedOwner)}), level);
    const std::string_view ownerKey = AsView(ownerDigest).substr(0, n);
    // /O is the padded user password encrypted with the owner key; CheckOwner undoes this with the
    // descending passes.
    OwnerValue = paddedUser;
    if (level == TkvPDFEncryptionLevel::el40bit) {
        Rc4(ownerKey, OwnerValue);
    } else {
        Rc4Passes(ownerKey, OwnerValue, /*descending=*/false);
    }

    m_p = PFromPermissions(settings.UserPermissions(), level);
    std::array<std::uint8_t, 4> pBytes{};
    SetLittleEndian32(pBytes, static_cast<std::uint32_t>(m_p));
    // The key follows the same steps as UserKeyCandidate, so CheckUser with the user password
    // recovers it.
    const Digest keyDigest = Rehash(
        Md5({AsView(paddedUser), AsView(OwnerValue), AsView(pBytes), AsView(*FileID)}), level);
    // Bytes past n stay zero, which matters for 5-byte keys.
    Key.fill(0);
    std::copy_n(keyDigest.begin(), n, Key.begin());
    const std::string_view key = AsView(Key).substr(0, n);

    if (level == TkvPDFEncryptionLevel::el40bit) {
        UserValue = kPasswordPadding;
        Rc4(key, UserValue);
    } else {
        // For 128-bit keys, /U is the encrypted 16-byte MD5 of the padding and the file ID,
        // followed by 16 zero bytes; CheckUser compares only the first 16.
        const Digest check = Md5({AsView(kPasswordPadding), AsView(*FileID)});
        std::array<std::uint8_t, 16> head{};
        std::copy(check.begin(), check.end(), head.begin());
        Rc4Passes(key, head, /*descending=*/false);
        UserValue.fill(0);
        std::copy(head.begin(), head.end(), UserValue.begin());
    }
}

int TkvPDFEncryption::VValue() const {
    // V, R and Length follow Level: 1, 2 and 40 for 40-bit keys, otherwise 2, 3 and 128, the
    // combinations that CheckSupportedHandler accepts.
    return Level == 0 ? 1 : 2;
}

int TkvPDFEncryption::RValue() const {
    return Level == 0 ? 2 : 3;
}

int TkvPDFEncryption::LengthValue() const {
    return Level == 0 ? 40 : 128;
}

void TkvPDFEncryption::EncryptBytes(std::string& data, std::int32_t objectNumber,
                                    std::uint16_t generation) const {
    ApplyObjectKey(data, objectNumber, generation);
}

} // namespace pdfalt
