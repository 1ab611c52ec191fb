// Password checks against a fuzzed encryption dictionary given as values. Layout of the
// input (missing bytes read as 0):
//   0: V (mod 7)   1: R (mod 8)   2: flags   3: /CFM (mod 4: V2, AESV2, AESV3, None)
//   4-5: /Length (signed, little-endian)   6: crypt filter /Length (signed)   7-10: /P
//   then O, U, OE, UE, Perms, the first /ID string and the password, each as one length
//   byte followed by that many bytes (cut at the end of the input); the rest is sample data.
// Flags: bit 0 /Filter /Standard, 1 /EncryptMetadata present, 2 its value, 3 /CF has
// /StdCF, 4 /StmF /StdCF (else /Identity), 5 /StrF /StdCF, 6 crypt filter /Length present,
// 7 /ID present. Nothing may escape, and sample data must survive encryption and decryption
// with any key a password check yields.
#include "security.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

class Reader {
public:
    Reader(const std::uint8_t* data, std::size_t size) : m_data(data), m_size(size) {}
    std::uint8_t Byte() { return m_pos < m_size ? m_data[m_pos++] : 0; }
    std::string Bytes(std::size_t count) {
        count = std::min(count, m_size - m_pos);
        std::string out(reinterpret_cast<const char*>(m_data + m_pos), count);
        m_pos += count;
        return out;
    }
    std::string Field() { return Bytes(Byte()); }
    std::string Rest() { return Bytes(m_size - m_pos); }

private:
    const std::uint8_t* m_data;
    std::size_t m_size;
    std::size_t m_pos = 0;
};

const char* const kMethods[] = {"V2", "AESV2", "AESV3", "None"};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Reader in(data, size);
    pdfcore::TPDFEncryptValues values;
    values.V = in.Byte() % 7;
    values.R = in.Byte() % 8;
    const std::uint8_t flags = in.Byte();
    values.StdCFMethod = kMethods[in.Byte() % 4];
    const std::uint16_t length = static_cast<std::uint16_t>(in.Byte() | (in.Byte() << 8));
    values.Length = static_cast<std::int16_t>(length);
    const auto filterLength = static_cast<std::int8_t>(in.Byte());
    std::uint32_t p = 0;
    for (int i = 0; i < 4; ++i) {
        p |= static_cast<std::uint32_t>(in.Byte()) << (8 * i);
    }
    values.P = static_cast<std::int32_t>(p);
    values.Filter = (flags & 0x01) ? "Standard" : "Other";
    if (flags & 0x02) {
        values.EncryptMetadata = (flags & 0x04) != 0;
    }
    values.HasStdCF = (flags & 0x08) != 0;
    values.StmF = (flags & 0x10) ? "StdCF" : "Identity";
    values.StrF = (flags & 0x20) ? "StdCF" : "Identity";
    if (flags & 0x40) {
        values.StdCFLength = filterLength;
    }
    values.O = in.Field();
    values.U = in.Field();
    values.OE = in.Field();
    values.UE = in.Field();
    values.Perms = in.Field();
    std::string id = in.Field();
    if (flags & 0x80) {
        values.FirstID = id;
    }
    std::u16string password;
    for (unsigned char c : in.Field()) {
        password += static_cast<char16_t>(c < 0x80 ? c : 0x80 + c * 4); // some outside 1252
    }
    const std::string sample = in.Rest();

    pdfcore::TPDFSecurityHandler handler;
    std::uint32_t state = 1;
    handler.SetRandomSource([&state] { return state = state * 1103515245u + 12345u; });
    handler.SetClockText([] { return std::string("fuzz"); });
    handler.ReadEncryptValues(&values, 3);
    // Tries the user check, then (when it fails) the owner check.
    handler.OpenWithPassword(password);
    for (const std::int32_t number : {3, 5}) {
        const std::string key = handler.ObjectKey(number, 0);
        handler.DecryptData(key, sample);
        if (handler.KeyUsable() && !key.empty() &&
            handler.DecryptData(key, handler.EncryptData(key, sample)) != sample) {
            std::abort(); // encryption must invert decryption
        }
    }
    return 0;
}
