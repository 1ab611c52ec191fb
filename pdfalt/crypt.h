#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace pdfalt {

// Standard security handler with RC4: 40-bit keys (revision 2) and 128-bit keys (revision 3).
// MD5 and RC4 come from the host layer's crypto wrappers; a digest or cipher that cannot run
// raises ECryptoError, and crypto providers that cannot be loaded the host layer's
// std::runtime_error.

enum class TkvPDFEncryptionLevel : std::uint8_t { el40bit = 0, el128bit = 1 };

// Key length in bytes: 5 for el40bit, 16 for el128bit.
std::size_t KeyLengthOf(TkvPDFEncryptionLevel level);

enum class TkvUserPermissionsType : std::uint8_t {
    AllowCopy = 0,
    AllowModify = 1,
    AllowPrint = 2,
    AllowAnnotation = 3,
    AllowFormFill = 4,
    AllowAccessibility = 5,
    AllowDocAssembly = 6,
    AllowHighResPrint = 7,
};

// A set of TkvUserPermissionsType, stored as one byte with bit i for the i-th value.
struct TkvUserPermissions {
    std::uint8_t Bits = 0;

    static constexpr TkvUserPermissions All() { return {0xFF}; }
    static constexpr TkvUserPermissions None() { return {0}; }
    constexpr bool Contains(TkvUserPermissionsType type) const {
        return (Bits >> static_cast<unsigned>(type) & 1U) != 0;
    }
    constexpr void Include(TkvUserPermissionsType type) {
        Bits = static_cast<std::uint8_t>(Bits | 1U << static_cast<unsigned>(type));
    }
    constexpr void Exclude(TkvUserPermissionsType type) {
        Bits = static_cast<std::uint8_t>(Bits & ~(1U << static_cast<unsigned>(type)));
    }
    friend constexpr bool operator==(TkvUserPermissions, TkvUserPermissions) = default;
};

// The permissions that /P grants. The first four (print, modify, copy, annotate) always come
// from P; form filling, accessibility, assembly and high-resolution printing come from P only
// when `withExtendedBits` (a /Length of 128) and are granted otherwise.
TkvUserPermissions PermissionsFromP(std::int64_t p, bool withExtendedBits);

// The /P value written for a permission set: -64 (40-bit) or -3904 (128-bit) plus the bit of
// every granted permission; the four extended bits only at 128 bits, high-resolution printing
// only together with printing.
std::int32_t PFromPermissions(TkvUserPermissions permissions, TkvPDFEncryptionLevel level);

// The document's published encryption settings. A fresh object is editable; Lock() (done after
// a document was opened with its user password) makes every setter raise
// EEncryptionSettingsLocked "User cannot change encryption settings" and makes OwnerPassword()
// answer an empty string.
class TkvPDFEncryptionSettings {
public:
    bool Enabled() const { return m_enabled; }
    void SetEnabled(bool enabled);
    TkvPDFEncryptionLevel Level() const { return m_level; }
    void SetLevel(TkvPDFEncryptionLevel level);
    // Empty while the settings are locked.
    std::string OwnerPassword() const;
    void SetOwnerPassword(std::string password);
    const std::string& UserPassword() const { return m_userPassword; }
    void SetUserPassword(std::string password);
    TkvUserPermissions UserPermissions() const { return m_userPermissions; }
    void SetUserPermissions(TkvUserPermissions permissions);

    bool Editable() const { return m_editable; }
    void Lock() { m_editable = false; }
    // The owner password even while locked; only the encryptor reads it.
    const std::string& StoredOwnerPassword() const { return m_ownerPassword; }

private:
    void CheckEditable() const;

    bool m_enabled = false;
    TkvPDFEncryptionLevel m_level = TkvPDFEncryptionLevel::el128bit;
    std::string m_ownerPassword;
    std::string m_userPassword;
    TkvUserPermissions m_userPermissions = TkvUserPermissions::All();
    bool m_editable = true;
};

// The 32-byte password padding of the standard security handler.
extern const std::array<std::uint8_t, 32> kPasswordPadding;

// A password's first 32 bytes followed by the leading bytes of the padding up to 32 bytes.
std::array<std::uint8_t, 32> PadPassword(std::string_view password);

// State shared by the decryptor and the encryptor.
class TkvBasePDFCrypt {
public:
    TkvBasePDFCrypt();
    virtual ~TkvBasePDFCrypt() = default;

    // 0 for 40-bit keys, 1 for 128-bit keys (TkvPDFEncryptionLevel).
    std::uint8_t Level = 1;
    // The 16-byte file identifier; empty when the document has none.
    std::optional<std::array<std::uint8_t, 16>> FileID;
    std::array<std::uint8_t, 32> OwnerValue{};
    std::array<std::uint8_t, 32> UserValue{};
    // The document key; its first KeyLength() bytes count.
    std::array<std::uint8_t, 16> Key{};
    // The permission set (TkvUserPermissions bits).
    std::uint8_t Permissions = 0xFF;

    TkvPDFEncryptionLevel EncryptionLevel() const;
    std::size_t KeyLength() const;
    // The RC4 key of one object: MD5 over Key, three bytes of the object number and two of the
    // generation (least significant first), cut to min(KeyLength() + 5, 16) bytes.
    std::string ObjectKey(std::int32_t objectNumber, std::uint16_t generation) const;

protected:
    // RC4 with the object's key over `data`, in place.
    void ApplyObjectKey(std::string& data, std::int32_t objectNumber,
                        std::uint16_t generation) const;
};

// Values of the encryption dictionary and the trailer, as the reader found them.
struct TkvEncryptionValues {
    std::string Filter;                 // "/Standard", with its slash; empty when absent
    std::optional<std::int64_t> V;      // /V, when an integer
    std::optional<std::int64_t> R;      // /R, when an integer
    std::optional<std::int64_t> Length; // /Length, when an integer
    std::string O;                      // /O string Text with delimiters; empty when absent
    std::string U;                      // /U string Text with delimiters; empty when absent
    std::optional<std::int64_t> P;      // /P, when a 32- or 64-bit integer
    std::optional<std::string> FileID;  // content of the first /ID element; nullopt without /ID
};

// Raises EUnsupportedSecurityHandler unless the dictionary describes what this library can
// decrypt: /Filter /Standard with revision 2 and a 40-bit key (/V absent, 1 or 2; /Length
// absent or 40), or revision 3 with /V 2 and a 128-bit key (/Length 128). Everything else (AES,
// crypt filters of /V 4 and up, revisions 4 to 6, keys of other lengths) is refused, so that a
// document is never "decrypted" with the wrong algorithm into garbage.
void CheckSupportedHandler(const TkvEncryptionValues& values);

// Password checks and decryption of strings and stream data while a document loads.
class TkvPDFDecrypt final : public TkvBasePDFCrypt {
public:
    // The bytes of /P used in key derivation (its low 32 bits, least significant first).
    std::array<std::uint8_t, 4> PBytes{};
    // The accepted key; for 40-bit keys the last 11 bytes are 0.
    std::array<std::uint8_t, 16> FileKey{};
    // True when the owner password was accepted.
    bool IsOwner = false;
    // /P and /Length as read, for the permissions.
    std::int64_t P = 0;
    std::int64_t LengthBits = 40;

    // Reads the clock for the generated owner password; tests replace it.
    std::function<std::time_t()> Clock = [] { return std::time(nullptr); };

    // CheckSupportedHandler, then SetFileID (when present), SetOwnerValue, SetUserValue, SetP
    // and SetLengthBits from the values.
    void Configure(const TkvEncryptionValues& values);

    // The content of the first /ID element. Shorter than 32 bytes: its bytes are first turned
    // into upper-case hexadecimal. It must then be 32 hexadecimal digits (else EInvalidFileID
    // "Invalid FileId.").
    void SetFileID(std::string_view text);
    // The /O or /U string's Text with its delimiters: "<...>" is hexadecimal; a literal's
    // content (already unescaped by the reader) gives its first 32 bytes, zero-filled when
    // shorter. Empty text (absent): EInvalidOwnerKey "Invalid Owner Key." / EInvalidUserKey
    // "Invalid User Key.".
    void SetOwnerValue(std::string_view text);
    void SetUserValue(std::string_view text);
    // /P; nullopt (absent or not an integer) raises EInvalidPermission "Invalid permission in
    // encryption dictionary".
    void SetP(std::optional<std::int64_t> p);
    // /Length (40 when absent): exactly 40 selects 40-bit keys, any other value 128-bit keys.
    void SetLengthBits(std::optional<std::int64_t> length);

    // The permissions that P grants for this document (PermissionsFromP).
    TkvUserPermissions PermissionsFromP() const;

    // True when `password` is the user password; sets FileKey and Key.
    bool CheckUser(std::string_view password);
    // True when `password` is the owner password; `derivedUser` receives the user password
    // recovered from /O (up to the start of the padding).
    bool CheckOwner(std::string_view password, std::string* derivedUser = nullptr);
    // Accepts the owner or the user password and fills `settings` (owner: all permissions and
    // both passwords; user: the permissions P grants, a generated owner password, then the
    // settings are locked). A wrong password answers false and leaves the settings alone.
    bool CheckPassword(std::string_view password, TkvPDFEncryptionSettings& settings);

    // Decrypts string or stream bytes of one object in place.
    void DecryptBytes(std::string& data, std::int32_t objectNumber, std::uint16_t generation) const;

    // The owner password made for a document opened with its user password: "KVPDFLIB", the
    // local time of `now` as yyyymmddhhnnss and a number from 0 to 2147483646 drawn from a
    // generator seeded with `now`.
    static std::string GenerateOwnerPassword(std::time_t now);

private:
    std::array<std::uint8_t, 16> UserKeyCandidate(const std::array<std::uint8_t, 32>& padded) const;
};

// The file name that enters the file identifier of every encrypted output.
inline constexpr std::string_view kEncryptionFileName = "Output1.pdf";

// Key and encryption-dictionary values for writing.
class TkvPDFEncryption final : public TkvBasePDFCrypt {
public:
    // Computes FileID (MD5 of "Output1.pdf" and `creationDate`), O, P, the key and U from the
    // settings (their stored owner password, even when locked; the user password stands in
    // for an empty owner password).
    TkvPDFEncryption(const TkvPDFEncryptionSettings& settings, std::string_view creationDate);

    std::string OwnerPassword;
    std::string UserPassword;
    // The padded owner password followed by the padded user password.
    std::array<std::uint8_t, 64> PaddedPasswords{};

    const std::array<std::uint8_t, 32>& OValue() const { return OwnerValue; }
    const std::array<std::uint8_t, 32>& UValue() const { return UserValue; }
    std::int32_t PValue() const { return m_p; }
    const std::array<std::uint8_t, 16>& FileIDValue() const { return *FileID; }
    // The /V, /R and /Length values of the encryption dictionary: 1, 2, 40 or 2, 3, 128.
    int VValue() const;
    int RValue() const;
    int LengthValue() const;

    // Encrypts string or stream bytes of one object in place.
    void EncryptBytes(std::string& data, std::int32_t objectNumber, std::uint16_t generation) const;

private:
    std::int32_t m_p = 0;
};

} // namespace pdfalt
