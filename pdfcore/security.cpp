/*
 * Implements the standard security handler in three stages: reading, opening and object ciphering.
 * EncryptValuesFrom copies an encryption dictionary and the trailer's first /ID into plain values.
 * ReadEncryptValues accepts only known version, revision and crypt-filter combinations and stores
 * O, U, P, the key length and the crypt method. The password checks derive a file key from that
 * stored state, and OpenWithPassword keeps the key once the user or owner password matches.
 * ObjectKey turns the file key into a per-object key, which DecryptObject and EncryptObject apply
 * to every string and stream reached from an indirect object, so reading must come before opening
 * and opening before ciphering.
 */
#include "security.h"

#include "objects.h"
#include "platform/crypto.h"
#include "platform/text.h"
#include "structure.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <random>
#include <unordered_set>
#include <vector>

namespace pdfcore {
namespace {

using platform::AesCbcDecrypt;
using platform::AesCbcEncrypt;
using platform::Md5;
using platform::Md5Digest;
using platform::Rc4;
using platform::Sha256;
using platform::Sha384;
using platform::Sha512;

// The 32-byte padding string of the standard security handler.
constexpr std::string_view kPadding{
    "\x28\xBF\x4E\x5E\x4E\x75\x8A\x41\x64\x00\x4E\x56\xFF\xFA\x01\x08"
    "\x2E\x2E\x00\xB6\xD0\x68\x3E\x80\x2F\x0C\xA9\xFE\x64\x53\x69\x7A",
    32};

// AES data always starts with an IV of this size, and padding fills the data up to a multiple of
// it.
constexpr std::size_t kAesBlock = 16;

// Password bytes cut to 32 and completed with the start of the padding string.
std::string PadPassword(std::string_view password) {
    // The result is always 32 bytes: a 5-byte password keeps its 5 bytes plus the first 27 padding
    // bytes, and a 40-byte password is cut to 32 and gets none, since 32 - 32 = 0.
    std::string padded(password.substr(0, 32));
    padded.append(kPadding.substr(0, 32 - padded.size()));
    return padded;
}

// Low byte first: P = -4, seen as 0xFFFFFFFC, gives the bytes FC FF FF FF.
std::string LittleEndian32(std::uint32_t value) {
    std::string bytes(4, '\0');
    for (int i = 0; i < 4; ++i) {
        bytes[static_cast<std::size_t>(i)] = static_cast<char>((value >> (8 * i)) & 0xFF);
    }
    return bytes;
}

// Used for the RC4 rounds of the long form, where round i enciphers with every key byte XORed with
// i.
std::string XorKey(std::string_view key, std::uint8_t value) {
    std::string out(key);
    for (char& c : out) {
        c = static_cast<char>(static_cast<std::uint8_t>(c) ^ value);
    }
    return out;
}

// The 8-byte salt at `offset` of O or U; salts are only read from strings of 48 bytes or more.
std::string_view Salt(const std::string& text, std::size_t offset) {
    // Offset 32 gives the validation salt and offset 40 the key salt; a shorter O or U yields an
    // empty salt, so the hash input is then just the password (plus U for owners).
    return text.size() >= 48 ? std::string_view(text).substr(offset, 8) : std::string_view();
}

// Exactly `length` bytes of `text` from `offset`; empty when the text is too short.
std::string_view Slice(std::string_view text, std::size_t offset, std::size_t length) {
    // For example, a 20-byte text asked for 32 bytes from offset 0 gives an empty view, which
    // CheckAes256 treats as a failed check.
    if (text.size() < offset + length) {
        return {};
    }
    return text.substr(offset, length);
}

std::uint32_t DefaultRandom() {
    // Seeded once per thread from the system; the values are drawn below 2^31 - 1. Separate
    // library instances may work on separate threads, so each thread has its own engine.
    thread_local std::mt19937 engine{std::random_device{}()};
    thread_local std::uniform_int_distribution<std::uint32_t> distribution(0, 0x7FFFFFFD);
    return distribution(engine);
}

std::string DefaultClockText() {
    // Only the MD5 of this text is used, so its format matters only in that a later call gives
    // different text and so a different identifier.
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    return std::to_string(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count());
}

std::string NameValue(const TPDFDictionary& dictionary, std::string_view key) {
    const auto* name = As<TPDFName>(dictionary.GetValue(key, true));
    // A missing entry or one that is not a name gives an empty string.
    return name != nullptr ? name->Value : std::string();
}

std::string StringValue(const TPDFDictionary& dictionary, std::string_view key) {
    const auto* text = As<TPDFString>(dictionary.GetValue(key, true));
    return text != nullptr ? text->Value : std::string();
}

// /P is a 32-bit field: any stored number is taken modulo 2^32, as two's complement.
std::int32_t WrappedP(const TPDFDictionary& dictionary) {
    const auto* number = As<TPDFNumeric>(dictionary.GetValue("P", true));
    // A missing, non-numeric or infinite /P gives 0.
    if (number == nullptr || !std::isfinite(number->Value)) {
        return 0;
    }
    constexpr double kModulus = 4294967296.0;
    // Stored 4294967292 stays 4294967292 after fmod and casts to -4; stored -4 becomes 4294967292
    // after adding the modulus, so both give -4; 2.6 is rounded to 3 first.
    double value = std::fmod(std::nearbyint(number->Value), kModulus);
    if (value < 0) {
        value += kModulus;
    }
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
}

TPDFObject* ResolveItem(TPDFObject* item) {
    // Array items may be indirect references; only a reference is resolved, and other items are
    // returned as they are.
    if (const auto* reference = As<TPDFIndRef>(item)) {
        return reference->Resolve();
    }
    return item;
}

bool HasTypeName(const TPDFStream& stream, std::string_view type) {
    const auto* name = As<TPDFName>(stream.Dictionary()->GetValue("Type"));
    // A missing /Type, or one that is not a name, never matches.
    return name != nullptr && name->Value == type;
}

// Cross-reference streams, and their dictionary's strings, are never enciphered.
bool IsCrossReferenceStream(const TPDFObject* object) {
    const auto* stream = As<TPDFStream>(object);
    return stream != nullptr && HasTypeName(*stream, "XRef");
}

} // namespace

TPDFEncryptValues EncryptValuesFrom(const TPDFDictionary& encrypt, const TPDFDictionary& trailer) {
    TPDFEncryptValues values;
    values.Filter = NameValue(encrypt, "Filter");
    values.V = encrypt.GetInteger("V", 0);
    values.R = encrypt.GetInteger("R", 0);
    values.Length = encrypt.GetInteger("Length", 0);
    values.P = WrappedP(encrypt);
    values.O = StringValue(encrypt, "O");
    values.U = StringValue(encrypt, "U");
    values.OE = StringValue(encrypt, "OE");
    values.UE = StringValue(encrypt, "UE");
    values.Perms = StringValue(encrypt, "Perms");
    // EncryptMetadata stays nullopt unless the entry is a boolean, so absence can be told apart
    // from false.
    if (const auto* flag = As<TPDFBoolean>(encrypt.GetValue("EncryptMetadata", true))) {
        values.EncryptMetadata = flag->Value;
    }
    values.StmF = NameValue(encrypt, "StmF");
    values.StrF = NameValue(encrypt, "StrF");
    if (const auto* filters = As<TPDFDictionary>(encrypt.GetValue("CF", true))) {
        if (const auto* standard = As<TPDFDictionary>(filters->GetValue("StdCF", true))) {
            values.HasStdCF = true;
            values.StdCFMethod = NameValue(*standard, "CFM");
            // Read only when numeric, so StdCFLength stays nullopt otherwise instead of taking
            // GetInteger's default of 0.
            if (As<TPDFNumeric>(standard->GetValue("Length", true)) != nullptr) {
                values.StdCFLength = standard->GetInteger("Length", 0);
            }
        }
    }
    // FirstID is set, possibly to an empty string, whenever /ID is an array, even if its first
    // item is not a string; only a missing array leaves it nullopt, and only then does
    // ReadEncryptValues make an identifier.
    if (const auto* ids = As<TPDFArray>(trailer.GetValue("ID", true))) {
        const auto* first = As<TPDFString>(ResolveItem(ids->Item(0)));
        values.FirstID = first != nullptr ? first->Value : std::string();
    }
    return values;
}

std::string HashRevision5Or6(int revision, std::string_view password, std::string_view input,
                             std::string_view userKey) {
    // Any revision other than 6 gets this single SHA-256.
    std::string k = Sha256(input);
    if (revision != 6) {
        return k;
    }
    // The number of rounds is at least 64 and ends once the last byte of E is at most
    // rounds - 32, so it never exceeds 64 + 256 rounds.
    std::string e;
    int rounds = 0;
    do {
        std::string block;
        block.reserve(password.size() + k.size() + userKey.size());
        // Each round hashes password + K + userKey repeated 64 times.
        block.append(password).append(k).append(userKey);
        std::string k1;
        k1.reserve(block.size() * 64);
        for (int i = 0; i < 64; ++i) {
            k1.append(block);
        }
        // The first 16 bytes of K are the AES key and the next 16 the IV; K is never shorter than
        // 32 bytes, since each hash here gives 32, 48 or 64.
        e = AesCbcEncrypt(std::string_view(k).substr(0, 16), std::string_view(k).substr(16, 16),
                          k1);
        // An empty answer never equals a 32-byte stored hash, so the password check fails.
        if (e.size() < 16) {
            return {};
        }
        // 256 is 1 modulo 3, so the 128-bit big-endian number is, modulo 3, the sum of
        // its bytes.
        unsigned sum = 0;
        for (std::size_t i = 0; i < 16; ++i) {
            sum += static_cast<std::uint8_t>(e[i]);
        }
        switch (sum % 3) {
        case 0:
            k = Sha256(e);
            break;
        case 1:
            k = Sha384(e);
            break;
        default:
            k = Sha512(e);
            break;
        }
        ++rounds;
    } while (rounds < 64 || static_cast<int>(static_cast<std::uint8_t>(e.back())) > rounds - 32);
    // K may be 48 or 64 bytes long after SHA-384 or SHA-512; only its first 32 bytes form the
    // hash.
    return k.substr(0, 32);
}

TPDFSecurityHandler::TPDFSecurityHandler() : m_random(DefaultRandom), m_clock(DefaultClockText) {}

void TPDFSecurityHandler::Reset() {
    // The sources are moved out, the handler is replaced by a freshly constructed one (which
    // installs the defaults), and the sources are put back, so test hooks survive a reset.
    TPDFRandomSource random = std::move(m_random);
    TPDFClockText clock = std::move(m_clock);
    *this = TPDFSecurityHandler();
    m_random = std::move(random);
    m_clock = std::move(clock);
}

void TPDFSecurityHandler::SetRandomSource(TPDFRandomSource source) {
    // An empty function restores the default, so m_random is never empty when EncryptData calls
    // it.
    m_random = source ? std::move(source) : TPDFRandomSource(DefaultRandom);
}

void TPDFSecurityHandler::SetClockText(TPDFClockText source) {
    m_clock = source ? std::move(source) : TPDFClockText(DefaultClockText);
}

void TPDFSecurityHandler::ReadNoEncryption() {
    Reset();
    m_parsed = true;
    m_encrypted = false;
}

void TPDFSecurityHandler::ReadEncryptValues(const TPDFEncryptValues* values,
                                            std::int32_t objectNumber) {
    // A second reading replaces the first entirely.
    Reset();
    m_parsed = true;
    m_encrypted = true;
    m_encryptObjectNumber = objectNumber;
    // An unsupported filter keeps version 0 after Reset, so the status becomes 2 while m_encrypted
    // is true.
    if (values == nullptr || values->Filter != "Standard") {
        return;
    }
    const TPDFEncryptValues& d = *values;
    // Called only for an accepted combination; otherwise m_version stays 0 and the document counts
    // as unsupported.
    auto take = [&] {
        m_revision = d.R;
        m_version = d.V;
        m_o = d.O;
        m_u = d.U;
        m_p = d.P;
    };
    // The crypt filter length is in bytes; a huge one saturates instead of overflowing.
    auto filterBits = [&](std::int32_t absent) {
        if (!d.StdCFLength) {
            return absent;
        }
        // StdCFLength 16 gives 128 bits; a stored 300000000 gives 2400000000, which is clamped to
        // INT32_MAX.
        const std::int64_t bits = static_cast<std::int64_t>(*d.StdCFLength) * 8;
        return static_cast<std::int32_t>(std::clamp<std::int64_t>(bits, INT32_MIN, INT32_MAX));
    };
    // Both filter names must be StdCF and the /StdCF dictionary must exist; any other filter name
    // leaves the combination unsupported.
    const bool standardFilters = d.StrF == "StdCF" && d.StmF == "StdCF" && d.HasStdCF;

    if ((d.V == 1 || d.V == 2) && (d.R == 2 || d.R == 3)) {
        take();
        // Only V 1 with R 2 forces 40 bits; otherwise /Length is used, and it is 0 when absent.
        m_keyLength = (d.V > 1 || d.R == 3) ? d.Length : 40;
    } else if (d.V == 4 && d.R == 4) {
        if (d.EncryptMetadata) {
            m_encryptMetadata = *d.EncryptMetadata;
        }
        if (standardFilters && d.StdCFMethod == "AESV2") {
            take();
            m_keyLength = filterBits(128);
            m_cryptMethod = TPDFCryptMethod::AESV2;
            m_keyKind = TPDFKeyKind::AES128;
        } else if (standardFilters && d.StdCFMethod == "V2") {
            take();
            // The V2 method keeps the default RC4 crypt method; its key kind is settled later by
            // ComputeKeyKind.
            m_keyLength = filterBits(40);
        }
    } else if (d.V == 5 && (d.R == 5 || d.R == 6)) {
        if (d.EncryptMetadata) {
            m_encryptMetadata = *d.EncryptMetadata;
        }
        if (standardFilters && d.StdCFMethod == "AESV3") {
            take();
            m_oe = d.OE;
            m_ue = d.UE;
            m_perms = d.Perms;
            m_keyLength = filterBits(128);
            m_cryptMethod = TPDFCryptMethod::AESV3;
            m_keyKind = TPDFKeyKind::AES256;
        }
    }
    // Also runs for unsupported dictionaries, where m_p is 0 and so every permission bit is clear.
    DerivePermissions();

    // Revision 5 and 6 keys do not use /ID, and m_version is nonzero only for accepted
    // combinations, so an identifier is made only for supported revisions 2 to 4.
    if (m_version != 0 && m_revision <= 4) {
        if (d.FirstID) {
            m_firstId = *d.FirstID;
        } else {
            // The 16-byte MD5 digest of the clock text stands in for the missing first /ID string.
            m_firstId = Md5(m_clock());
            m_madeFileIdentifier = true;
        }
    }
}

void TPDFSecurityHandler::ReadEncryptDictionary(TPDFDictionary& trailer) {
    // Parsed first: resolving /Encrypt loads an object, and a status query made meanwhile
    // must not read the dictionary again.
    m_parsed = true;
    // No /Encrypt at all means status 0.
    TPDFObject* entry = trailer.GetValue("Encrypt");
    if (entry == nullptr) {
        ReadNoEncryption();
        return;
    }
    std::int32_t objectNumber = 0;
    if (const auto* reference = As<TPDFIndRef>(entry)) {
        // The number is kept so ObjectKey can give an empty key to the object holding the
        // dictionary.
        objectNumber = reference->RefNumber;
        entry = reference->Resolve();
    }
    const auto* encrypt = As<TPDFDictionary>(entry);
    if (encrypt == nullptr) {
        // An /Encrypt that does not lead to a dictionary gives status 2 with no values.
        ReadEncryptValues(nullptr, objectNumber);
        return;
    }
    const TPDFEncryptValues values = EncryptValuesFrom(*encrypt, trailer);
    ReadEncryptValues(&values, objectNumber);
    // ReadEncryptValues reset this flag first, so it reflects only the present reading.
    if (m_madeFileIdentifier) {
        TPDFStructure& store = trailer.Owner();
        TPDFArray* ids = store.NewArray();
        // The made identifier is written back so that a saved file derives the same file key.
        ids->Add(store.NewString(m_firstId, TPDFStringMode::Hex));
        trailer.SetValue("ID", ids);
    }
}

int TPDFSecurityHandler::EncryptionStatus(TPDFDictionary& trailer) {
    // Only the first call reads the trailer; later calls reuse the recorded state, even for
    // another trailer.
    if (!m_parsed) {
        ReadEncryptDictionary(trailer);
    }
    return EncryptionStatus();
}

int TPDFSecurityHandler::EncryptionStatus() const {
    if (!m_encrypted) {
        return 0;
    }
    // m_version stays 0 unless ReadEncryptValues accepted the combination.
    return m_version != 0 ? 1 : 2;
}

void TPDFSecurityHandler::DerivePermissions() {
    // For P = -4 (0xFFFFFFFC), bits 4, 0x10, 8 and 0x20 are all set, so the first byte is 0x0F,
    // and (p >> 8) & 0x0F is also 0x0F.
    const auto p = static_cast<std::uint32_t>(m_p);
    std::uint8_t first = 0;
    first |= (p & 0x4) ? 0x1 : 0;
    first |= (p & 0x10) ? 0x2 : 0;
    first |= (p & 0x8) ? 0x4 : 0;
    first |= (p & 0x20) ? 0x8 : 0;
    m_permissions = {first, static_cast<std::uint8_t>((p >> 8) & 0x0F)};
}

// Run at the start of each password check, since V 1 and 2 and the V2 filter record only a key
// length. Key lengths 40, 128, 56 and 0 give RC4Key5, RC4Key16, RC4KeyLength and RC4Key16.
void TPDFSecurityHandler::ComputeKeyKind() {
    if (m_cryptMethod == TPDFCryptMethod::AESV2) {
        m_keyKind = TPDFKeyKind::AES128;
    } else if (m_cryptMethod == TPDFCryptMethod::AESV3) {
        m_keyKind = TPDFKeyKind::AES256;
    } else if (m_keyLength == 40) {
        m_keyKind = TPDFKeyKind::RC4Key5;
    } else if (m_keyLength < 40 || m_keyLength >= 128) {
        m_keyKind = TPDFKeyKind::RC4Key16;
    } else {
        m_keyKind = TPDFKeyKind::RC4KeyLength;
    }
}

std::size_t TPDFSecurityHandler::KeyBytes() const {
    // RC4KeyLength with 56 bits gives 7 bytes; AES-256 keys never come through here because their
    // checks go through CheckAes256.
    switch (m_keyKind) {
    case TPDFKeyKind::RC4Key16:
    case TPDFKeyKind::AES128:
        return 16;
    case TPDFKeyKind::RC4KeyLength:
        return static_cast<std::size_t>(m_keyLength / 8);
    default:
        return 5;
    }
}

bool TPDFSecurityHandler::LongForm() const {
    // Only a 5-byte key at revision 2 uses the short form: one MD5 for the file key and U as the
    // padding enciphered once; revision 3 with 40 bits still uses the long form.
    return m_keyKind != TPDFKeyKind::RC4Key5 || m_revision > 2;
}

std::string TPDFSecurityHandler::ComputeFileKey(std::string_view passwordBytes) const {
    const std::size_t n = KeyBytes();
    Md5Digest md5;
    md5.Update(PadPassword(passwordBytes));
    md5.Update(m_o);
    md5.Update(LittleEndian32(static_cast<std::uint32_t>(m_p)));
    md5.Update(m_firstId);
    // With /EncryptMetadata false, four 0xFF bytes join the digest; m_encryptMetadata stays true
    // unless a V 4 or 5 dictionary said otherwise.
    if (!m_encryptMetadata) {
        md5.Update("\xFF\xFF\xFF\xFF");
    }
    std::string digest = md5.Final();
    if (LongForm()) {
        for (int i = 0; i < 50; ++i) {
            // Each of the 50 rounds hashes only the first n bytes of the previous digest, so for n
            // = 5 every round hashes 5 bytes.
            digest = Md5(std::string_view(digest).substr(0, n));
        }
    }
    // n is at most 16, the MD5 size, so the cut never runs past the digest.
    return digest.substr(0, n);
}

std::string TPDFSecurityHandler::ComputeU(std::string_view fileKey) const {
    if (!LongForm()) {
        // Short form: U is the 32-byte padding enciphered with the file key.
        return Rc4(fileKey, kPadding);
    }
    Md5Digest md5;
    md5.Update(kPadding);
    md5.Update(m_firstId);
    // Long form: MD5 of padding + ID, enciphered, then 19 more RC4 passes with key XOR 1 to 19.
    std::string u = Rc4(fileKey, md5.Final());
    for (std::uint8_t i = 1; i <= 19; ++i) {
        u = Rc4(XorKey(fileKey, i), u);
    }
    // 16 zero bytes bring U to 32 bytes; MatchesU compares only the first 16 in this form.
    u.append(16, '\0');
    return u;
}

bool TPDFSecurityHandler::MatchesU(std::string_view fileKey) const {
    // The short form (40 bits, revision 2) compares all 32 bytes; otherwise only the first 16 are
    // compared, and a shorter stored U never matches.
    const std::size_t compared = (m_keyLength == 40 && m_revision < 3) ? 32 : 16;
    const std::string u = ComputeU(fileKey);
    return u.size() >= compared && m_u.size() >= compared &&
           std::string_view(u).substr(0, compared) == std::string_view(m_u).substr(0, compared);
}

bool TPDFSecurityHandler::CheckUserBytes(std::string_view passwordBytes) {
    std::string key = ComputeFileKey(passwordBytes);
    // On a mismatch m_fileKey keeps whatever it held before.
    if (!MatchesU(key)) {
        return false;
    }
    m_fileKey = std::move(key);
    return true;
}

bool TPDFSecurityHandler::CheckOwnerBytes(std::string_view passwordBytes) {
    const std::size_t n = KeyBytes();
    // The owner key is MD5 of the padded owner password, rehashed 50 more times in the long form,
    // then cut to n bytes.
    std::string ownerKey = Md5(PadPassword(passwordBytes));
    if (LongForm()) {
        for (int i = 0; i < 50; ++i) {
            ownerKey = Md5(ownerKey);
        }
    }
    ownerKey.resize(n);
    std::string candidate;
    if (m_revision == 2) {
        // Revision 2 deciphers O once; later revisions undo the 20 passes, with key XOR 19 down to
        // 0, to recover the padded user password.
        candidate = Rc4(ownerKey, m_o);
    } else {
        candidate = m_o;
        for (int i = 19; i >= 0; --i) {
            candidate = Rc4(XorKey(ownerKey, static_cast<std::uint8_t>(i)), candidate);
        }
    }
    // The recovered bytes are checked as a user password, so an owner success also stores the file
    // key.
    return CheckUserBytes(candidate);
}

// One check for both passwords of revisions 5 and 6: `hashed` is U for the user password
// and O for the owner password, `userKey` is empty or the 48 bytes of U, and `wrappedKey`
// (UE or OE) holds the file key enciphered with the intermediate key.
bool TPDFSecurityHandler::CheckAes256(std::string_view passwordBytes, const std::string& hashed,
                                      std::string_view userKey, const std::string& wrappedKey) {
    // Passwords are cut to 127 bytes.
    const std::string_view password = passwordBytes.substr(0, 127);
    // A hashed string shorter than 32 bytes gives an empty stored hash and so fails.
    const std::string_view stored = Slice(hashed, 0, 32);
    const std::string validationInput =
        std::string(password).append(Salt(hashed, 32)).append(userKey);
    if (stored.empty() ||
        HashRevision5Or6(m_revision, password, validationInput, userKey) != stored) {
        return false;
    }
    const std::string keyInput = std::string(password).append(Salt(hashed, 40)).append(userKey);
    const std::string intermediate = HashRevision5Or6(m_revision, password, keyInput, userKey);
    // The intermediate key deciphers the first 32 bytes of UE or OE with an all-zero IV; a short
    // UE/OE gives an empty slice and fails the size test.
    std::string key = AesCbcDecrypt(intermediate, std::string(16, '\0'), Slice(wrappedKey, 0, 32));
    if (key.size() != 32) {
        return false;
    }
    m_fileKey = std::move(key);
    ApplyPerms();
    return true;
}

void TPDFSecurityHandler::ApplyPerms() {
    const std::string perms =
        AesCbcDecrypt(m_fileKey, std::string(16, '\0'), Slice(m_perms, 0, 16));
    // Perms is accepted only when it deciphers to 16 bytes with "adb" at bytes 9 to 11.
    if (perms.size() == 16 && perms.compare(9, 3, "adb") == 0) {
        std::uint32_t p = 0;
        // The first four bytes are read low byte first: FC FF FF FF gives 0xFFFFFFFC, so P becomes
        // -4 and the permission bytes are derived again.
        for (int i = 3; i >= 0; --i) {
            p = (p << 8) | static_cast<std::uint8_t>(perms[static_cast<std::size_t>(i)]);
        }
        if (static_cast<std::int32_t>(p) != m_p) {
            m_p = static_cast<std::int32_t>(p);
            DerivePermissions();
        }
    }
}

bool TPDFSecurityHandler::CheckUserPassword(const std::u16string& password) {
    // Status 1 is required, so unencrypted or unsupported documents never report a matching
    // password.
    if (EncryptionStatus() != 1) {
        return false;
    }
    ComputeKeyKind();
    const std::string bytes = platform::Utf16ToCodePage(password);
    if (m_cryptMethod == TPDFCryptMethod::AESV3) {
        return CheckAes256(bytes, m_u, {}, m_ue);
    }
    return CheckUserBytes(bytes);
}

bool TPDFSecurityHandler::CheckOwnerPassword(const std::u16string& password) {
    if (EncryptionStatus() != 1) {
        return false;
    }
    ComputeKeyKind();
    const std::string bytes = platform::Utf16ToCodePage(password);
    if (m_cryptMethod == TPDFCryptMethod::AESV3) {
        // The owner check uses the first 48 bytes of U; substr takes fewer when U is shorter.
        return CheckAes256(bytes, m_o, std::string_view(m_u).substr(0, 48), m_oe);
    }
    return CheckOwnerBytes(bytes);
}

bool TPDFSecurityHandler::OpenWithPassword(const std::u16string& password) {
    m_openedAsUser = false;
    m_openedAsOwner = false;
    // User is tried first, so a password that fits both counts only as user.
    if (CheckUserPassword(password)) {
        m_openedAsUser = true;
    } else if (CheckOwnerPassword(password)) {
        m_openedAsOwner = true;
    }
    if (m_openedAsUser || m_openedAsOwner) {
        m_password = password;
        return true;
    }
    m_password.clear();
    // A failure also drops the key from any earlier successful opening.
    m_fileKey.clear();
    return false;
}

bool TPDFSecurityHandler::KeyUsable() const {
    return EncryptionStatus() == 1 && (m_openedAsUser || m_openedAsOwner) && !m_fileKey.empty();
}

std::string TPDFSecurityHandler::ObjectKey(std::int32_t number, std::int32_t generation) const {
    // The object holding the encryption dictionary gets an empty key, so both cipher steps skip
    // it.
    if (number == m_encryptObjectNumber) {
        return {};
    }
    if (m_cryptMethod == TPDFCryptMethod::AESV3) {
        // AES-256 uses the file key unchanged for every object.
        return m_fileKey;
    }
    const auto num = static_cast<std::uint32_t>(number);
    const auto gen = static_cast<std::uint32_t>(generation);
    // Low three bytes of the number and low two of the generation, low byte first: object 12,
    // generation 0 gives 0C 00 00 00 00.
    const char extra[5] = {static_cast<char>(num & 0xFF), static_cast<char>((num >> 8) & 0xFF),
                           static_cast<char>((num >> 16) & 0xFF), static_cast<char>(gen & 0xFF),
                           static_cast<char>((gen >> 8) & 0xFF)};
    Md5Digest md5;
    md5.Update(m_fileKey);
    md5.Update(std::string_view(extra, sizeof extra));
    if (m_cryptMethod == TPDFCryptMethod::AESV2) {
        // AESV2 keys also hash the four bytes "sAlT".
        md5.Update("sAlT");
    }
    // A 5-byte file key gives a 10-byte object key; a 16-byte key gives min(21, 16) = 16.
    return md5.Final().substr(0, std::min<std::size_t>(m_fileKey.size() + 5, 16));
}

std::string TPDFSecurityHandler::DecryptData(std::string_view objectKey,
                                             std::string_view data) const {
    if (m_cryptMethod == TPDFCryptMethod::RC4) {
        // RC4 is symmetric, so the same call enciphers and deciphers.
        return Rc4(objectKey, data);
    }
    if (data.size() < kAesBlock) {
        return {};
    }
    std::string plain = AesCbcDecrypt(objectKey, data.substr(0, kAesBlock), data.substr(kAesBlock));
    if (plain.empty()) {
        return {};
    }
    // The last byte must be 1 to 16 and every padding byte must equal it: a plain text ending in
    // 03 03 03 loses three bytes.
    const auto pad = static_cast<std::uint8_t>(plain.back());
    if (pad < 1 || pad > kAesBlock || pad > plain.size()) {
        return {};
    }
    for (std::size_t i = plain.size() - pad; i < plain.size(); ++i) {
        if (static_cast<std::uint8_t>(plain[i]) != pad) {
            return {};
        }
    }
    plain.resize(plain.size() - pad);
    return plain;
}

std::string TPDFSecurityHandler::EncryptData(std::string_view objectKey,
                                             std::string_view data) const {
    if (m_cryptMethod == TPDFCryptMethod::RC4) {
        return Rc4(objectKey, data);
    }
    // 5 bytes get 11 bytes of 0x0B; 16 bytes get a whole extra block of 0x10, so the padding is
    // always 1 to 16 bytes, as DecryptData requires.
    const std::size_t pad = kAesBlock - data.size() % kAesBlock;
    std::string padded(data);
    padded.append(pad, static_cast<char>(pad));
    std::string iv;
    for (int i = 0; i < 4; ++i) {
        // Four random values, each reduced modulo 2^31 - 1 and written low byte first, make the
        // 16-byte IV.
        iv += LittleEndian32(m_random() % 0x7FFFFFFFu);
    }
    // The IV leads the output, where DecryptData expects it.
    return iv + AesCbcEncrypt(objectKey, iv, padded);
}

void TPDFSecurityHandler::CipherObject(TPDFObject* root, const std::string& key,
                                       bool encrypt) const {
    // An explicit work list instead of recursion, so that no nesting depth can exhaust the
    // stack; each object is ciphered once even when the value holds it twice (or holds
    // itself), since a second pass would garble it.
    std::vector<TPDFObject*> pending{root};
    std::unordered_set<const TPDFObject*> seen;
    auto cipher = [&](std::string_view data) {
        return encrypt ? EncryptData(key, data) : DecryptData(key, data);
    };
    while (!pending.empty()) {
        TPDFObject* object = pending.back();
        pending.pop_back();
        // Null items and objects already handled are skipped.
        if (object == nullptr || !seen.insert(object).second) {
            continue;
        }
        if (auto* text = As<TPDFString>(object)) {
            text->Value = cipher(text->Value);
        } else if (const auto* array = As<TPDFArray>(object)) {
            pending.insert(pending.end(), array->Items().begin(), array->Items().end());
        } else if (const auto* dictionary = As<TPDFDictionary>(object)) {
            for (const auto& entry : dictionary->Entries()) {
                pending.push_back(entry.second);
            }
        } else if (auto* stream = As<TPDFStream>(object)) {
            // Metadata stream data stays in clear when /EncryptMetadata is false, but the strings
            // of its dictionary are still queued.
            if (m_encryptMetadata || !HasTypeName(*stream, "Metadata")) {
                stream->SetData(cipher(stream->Data()));
            }
            pending.push_back(stream->Dictionary());
        }
    }
}

void TPDFSecurityHandler::DecryptObject(TPDFIndObj& record) {
    if (record.Object == nullptr || record.Decrypted || EncryptionStatus() != 1 ||
        !(m_openedAsUser || m_openedAsOwner)) {
        return;
    }
    // The mark is set even when the key is empty or the object is a cross-reference stream, so a
    // repeated call does nothing.
    record.Decrypted = true;
    const std::string key = ObjectKey(record.ObjectNumber, record.Generation);
    if (!key.empty() && !IsCrossReferenceStream(record.Object)) {
        CipherObject(record.Object, key, false);
    }
}

void TPDFSecurityHandler::EncryptObject(TPDFIndObj& record) {
    // Only records marked decrypted are enciphered, so an object is never enciphered twice.
    if (record.Object == nullptr || !record.Decrypted || !KeyUsable()) {
        return;
    }
    record.Decrypted = false;
    const std::string key = ObjectKey(record.ObjectNumber, record.Generation);
    if (!key.empty() && !IsCrossReferenceStream(record.Object)) {
        CipherObject(record.Object, key, true);
    }
}

} // namespace pdfcore
