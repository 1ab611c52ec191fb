#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

// The standard security handler of the primary library: reads the encryption dictionary,
// checks user and owner passwords (revisions 2 to 6), derives per-object keys, and decrypts
// or encrypts strings and stream data (RC4, AES-128 and AES-256 in CBC mode).
namespace pdfcore {

class TPDFDictionary;
class TPDFObject;
struct TPDFIndObj;

// How strings and streams are enciphered.
enum class TPDFCryptMethod : std::uint8_t { RC4 = 0, AESV2 = 1, AESV3 = 2 };

// The kind of file key; the numbers are the ones the document's state records.
enum class TPDFKeyKind : std::uint8_t {
    RC4Key5 = 0,      // RC4 with a 5-byte (40-bit) key
    RC4Key16 = 1,     // RC4 with a 16-byte key
    AES128 = 2,       // AESV2 crypt filter
    AES256 = 3,       // AESV3 crypt filter
    RC4KeyLength = 5, // RC4 with a key of (key length / 8) bytes
};

// The values of an encryption dictionary (and the first /ID string of the trailer) as they
// are stored in the file, before any interpretation. Filled from a TPDFDictionary by the
// object-facing reader, or directly by tests and the fuzz target.
struct TPDFEncryptValues {
    std::string Filter; // /Filter name without the slash
    std::int32_t V = 0; // numbers: 0 when absent or not numeric
    std::int32_t R = 0;
    std::int32_t Length = 0;                 // /Length in bits
    std::int32_t P = 0;                      // two's complement of the stored number
    std::string O, U, OE, UE, Perms;         // strings: empty when absent
    std::optional<bool> EncryptMetadata;     // nullopt when absent or not a boolean
    std::string StmF, StrF;                  // crypt filter names, empty when absent
    bool HasStdCF = false;                   // /CF holds a /StdCF dictionary
    std::string StdCFMethod;                 // its /CFM name
    std::optional<std::int32_t> StdCFLength; // its /Length (bytes); nullopt when absent
    std::optional<std::string> FirstID;      // nullopt when the trailer has no /ID array
};

// Reads the values of an encryption dictionary, and the first string of the trailer's /ID
// array, resolving indirect values through the store's resolver. Absent or mistyped entries
// keep the defaults of TPDFEncryptValues; /P is taken modulo 2^32 so that a producer that
// writes it unsigned (4294967292) gives the same value as one that writes -4.
TPDFEncryptValues EncryptValuesFrom(const TPDFDictionary& encrypt, const TPDFDictionary& trailer);

// Source of the pseudo-random 32-bit values that make AES initialisation vectors; each
// value is used modulo 2^31 - 1.
using TPDFRandomSource = std::function<std::uint32_t()>;
// Source of the date-and-time text whose MD5 digest becomes a missing file identifier.
using TPDFClockText = std::function<std::string()>;

// The encryption state of one document. The document owns one handler, clears it when it
// is reset, reads the encryption dictionary into it on the first status query, opens it
// with the password during loading, and lets it decrypt every indirect object once. The
// writer uses the same state to encrypt again on save.
class TPDFSecurityHandler {
public:
    TPDFSecurityHandler();

    // Back to the state of a document without encryption; the random and clock sources
    // are kept.
    void Reset();

    // Records the encryption dictionary. `values` is null when the trailer's /Encrypt is
    // present but does not lead to a dictionary (status 2). `objectNumber` is the number of
    // the object holding the dictionary when /Encrypt is an indirect reference, else 0.
    // When a supported revision 2 to 4 dictionary comes without a trailer /ID, a file
    // identifier is made (see MadeFileIdentifier). Any earlier state is dropped first.
    void ReadEncryptValues(const TPDFEncryptValues* values, std::int32_t objectNumber);
    // Records that the trailer has no /Encrypt (status 0).
    void ReadNoEncryption();

    // Reads the trailer's /Encrypt (resolved when it is a reference) with EncryptValuesFrom
    // and records it as ReadEncryptValues does. When a file identifier had to be made, it is
    // stored as the trailer's /ID: a one-element array with a hexadecimal string.
    void ReadEncryptDictionary(TPDFDictionary& trailer);
    // EncryptionStatus(), reading the trailer's /Encrypt on the first call.
    int EncryptionStatus(TPDFDictionary& trailer);

    // The per-object step of loading. Runs only when the record holds an object, is not
    // marked decrypted, the status is 1 and a password opened the document: marks the
    // record decrypted and, unless its ObjectKey is empty, deciphers every string and every
    // stream's data reached from the object without following references (stream data
    // through SetData, so /Length follows). Cross-reference streams are left alone (they
    // are never enciphered), and so is the data of /Type /Metadata streams when
    // /EncryptMetadata is false (it is stored in clear).
    void DecryptObject(TPDFIndObj& record);
    // The reverse step, used by the writer just before an object is written: runs only on
    // a record marked decrypted while the key is usable, clears the mark and enciphers the
    // same strings and stream data. DecryptObject afterwards restores the plain object.
    void EncryptObject(TPDFIndObj& record);

    // True once ReadEncryptValues or ReadNoEncryption ran since the last Reset.
    bool Parsed() const { return m_parsed; }
    // 0: no /Encrypt; 1: a combination this handler supports; 2: any other encryption.
    int EncryptionStatus() const;

    // Password checks: true when the password opens the document as user (owner); a
    // successful check leaves its file key in FileKey(). Always false unless the status
    // is 1. The password is converted to bytes through the system code page.
    bool CheckUserPassword(const std::u16string& password);
    bool CheckOwnerPassword(const std::u16string& password);
    // Clears both opened flags, then tries the password as user, else as owner. On
    // success the password and the file key are kept and true is answered; otherwise
    // both are cleared.
    bool OpenWithPassword(const std::u16string& password);

    // True when objects can be decrypted and encrypted: status 1 and a password opened
    // the document.
    bool KeyUsable() const;

    // The key for one object's strings and streams; empty for the object that holds the
    // encryption dictionary (which is never enciphered).
    std::string ObjectKey(std::int32_t number, std::int32_t generation) const;
    // Deciphers data with an object key. AES data is IV + ciphertext; bad padding, a
    // partial block or data shorter than the IV give an empty result.
    std::string DecryptData(std::string_view objectKey, std::string_view data) const;
    // Enciphers data with an object key; AES output is a fresh IV + padded ciphertext.
    std::string EncryptData(std::string_view objectKey, std::string_view data) const;

    // State, as recorded (see ReadEncryptValues and the password checks).
    bool Encrypted() const { return m_encrypted; }
    std::int32_t EncryptObjectNumber() const { return m_encryptObjectNumber; }
    std::int32_t KeyLength() const { return m_keyLength; } // bits
    std::int32_t Revision() const { return m_revision; }
    std::int32_t Version() const { return m_version; }
    std::int32_t P() const { return m_p; }
    const std::string& O() const { return m_o; }
    const std::string& U() const { return m_u; }
    const std::string& OE() const { return m_oe; }
    const std::string& UE() const { return m_ue; }
    const std::string& Perms() const { return m_perms; }
    TPDFCryptMethod CryptMethod() const { return m_cryptMethod; }
    TPDFKeyKind KeyKind() const { return m_keyKind; }
    bool EncryptMetadata() const { return m_encryptMetadata; }
    const std::string& FileKey() const { return m_fileKey; }
    const std::u16string& Password() const { return m_password; }
    bool OpenedAsUser() const { return m_openedAsUser; }
    bool OpenedAsOwner() const { return m_openedAsOwner; }
    // Two bytes derived from P: first print (4), copy (0x10), modify (8), annotate (0x20)
    // in bits 0 to 3; second 0x100, 0x200, 0x400, 0x800 in bits 0 to 3.
    std::array<std::uint8_t, 2> Permissions() const { return m_permissions; }
    // The first /ID string used by the key computation.
    const std::string& FirstFileIdentifier() const { return m_firstId; }
    // True when the trailer had no /ID and the handler made FirstFileIdentifier() (16
    // bytes); the document must then store it as the trailer's /ID so that a saved file
    // can be opened again.
    bool MadeFileIdentifier() const { return m_madeFileIdentifier; }

    // Test hooks; the defaults draw real pseudo-random numbers and read the real clock.
    void SetRandomSource(TPDFRandomSource source);
    void SetClockText(TPDFClockText source);

private:
    void CipherObject(TPDFObject* root, const std::string& key, bool encrypt) const;
    void ComputeKeyKind();
    std::size_t KeyBytes() const;
    bool LongForm() const;
    std::string ComputeFileKey(std::string_view passwordBytes) const;
    std::string ComputeU(std::string_view fileKey) const;
    bool MatchesU(std::string_view fileKey) const;
    bool CheckUserBytes(std::string_view passwordBytes);
    bool CheckOwnerBytes(std::string_view passwordBytes);
    bool CheckAes256(std::string_view passwordBytes, const std::string& hashed,
                     std::string_view userKey, const std::string& wrappedKey);
    void ApplyPerms();
    void DerivePermissions();

    bool m_parsed = false;
    bool m_encrypted = false;
    std::int32_t m_encryptObjectNumber = 0;
    std::int32_t m_keyLength = 0;
    std::int32_t m_revision = 0;
    std::int32_t m_version = 0;
    std::string m_o, m_u, m_oe, m_ue, m_perms;
    std::int32_t m_p = 0;
    TPDFCryptMethod m_cryptMethod = TPDFCryptMethod::RC4;
    TPDFKeyKind m_keyKind = TPDFKeyKind::RC4Key5;
    bool m_encryptMetadata = true;
    std::string m_firstId;
    bool m_madeFileIdentifier = false;
    std::string m_fileKey;
    std::u16string m_password;
    bool m_openedAsUser = false;
    bool m_openedAsOwner = false;
    std::array<std::uint8_t, 2> m_permissions{};
    TPDFRandomSource m_random;
    TPDFClockText m_clock;
};

// The revision 6 hash of ISO 32000-2 (for revision 5 a plain SHA-256 of `input`). `input`
// is password + salt (+ the 48 bytes of U for owner checks); `userKey` is those 48 bytes
// for owner checks and empty for user checks. Returns 32 bytes.
std::string HashRevision5Or6(int revision, std::string_view password, std::string_view input,
                             std::string_view userKey);

} // namespace pdfcore
