/*
 * Encodes and decodes RunLength data. A length byte n below 128 is followed by n+1 literal bytes,
 * n above 128 by one byte repeated 257-n times, and 128 ends the data. EncodeString scans runs of
 * equal bytes and feeds RunLengthEncoder, which buffers literals but writes runs straight into the
 * shared output. DecodeString requires a final 128 and walks the codes up to it, checking bounds
 * before each append.
 */
#include "filters/run_length.h"

#include "pdfalt/errors.h"

namespace pdfalt {
namespace {

constexpr unsigned char kEndMarker = 128;

// The encoder's state: the current run (its byte and length) and the literal bytes waiting to
// be written. `flushed` is true until a byte goes into the literal buffer and again after
// every flush.
class RunLengthEncoder {
public:
    explicit RunLengthEncoder(std::string& out) : m_out(out) {}

    // Literals go out in blocks of 128 under code 127; for example, 300 bytes become 127 with 128
    // bytes, 127 with 128 bytes, and 43 with 44 bytes.
    void FlushLiterals() {
        std::string_view rest = m_literals;
        while (rest.size() > 128) {
            m_out.push_back(static_cast<char>(127));
            m_out.append(rest.substr(0, 128));
            rest.remove_prefix(128);
        }
        if (!rest.empty()) {
            m_out.push_back(static_cast<char>(rest.size() - 1));
            m_out.append(rest);
        }
        m_literals.clear();
        m_flushed = true;
    }

    // Runs longer than 128 go out as pieces of 128 copies under code 129; a run of 300 becomes
    // 129, 129 and then 213 for the last 44 copies.
    void WriteRun(char byte, std::size_t count) {
        while (count > 128) {
            m_out.push_back(static_cast<char>(129));
            m_out.push_back(byte);
            count -= 128;
        }
        // A single byte left over is a one-byte literal: 257 - 1 would be 256, which as a
        // byte is the literal length code 0.
        m_out.push_back(static_cast<char>((257 - count) & 0xFF));
        m_out.push_back(byte);
    }

    void AddLiteral(char byte) {
        m_literals.push_back(byte);
        m_flushed = false;
    }

    bool Flushed() const { return m_flushed; }
    bool HasLiterals() const { return !m_literals.empty(); }

private:
    std::string& m_out;
    std::string m_literals;
    // m_flushed is true exactly when m_literals is empty: only AddLiteral clears it, and only
    // FlushLiterals sets it, after emptying the buffer.
    bool m_flushed = true;
};

} // namespace

std::string TkvRLEFilter::EncodeString(std::string_view data) {
    std::string out;
    // Empty input still gets the end marker, so it decodes back to an empty string.
    if (data.empty()) {
        out.push_back(static_cast<char>(kEndMarker));
        return out;
    }
    out.reserve(data.size() + data.size() / 128 + 3);
    RunLengthEncoder encoder(out);
    char runByte = data[0];
    std::size_t count = 1;
    for (std::size_t i = 1; i < data.size(); ++i) {
        const char c = data[i];
        if (c == runByte) {
            ++count;
            // Once a run reaches three, the buffered literals that came before it are written now.
            // WriteRun appends straight to the output, so without this the run would land ahead of
            // them.
            if (count > 2 && encoder.HasLiterals()) {
                encoder.FlushLiterals();
            }
            continue;
        }
        if (count >= 3) {
            encoder.WriteRun(runByte, count);
        } else if (count == 2) {
            // With nothing buffered, a pair costs two bytes as a run, the same as a literal would.
            // Example: "AAB" gives 255 'A', then 0 'B', then 128.
            if (encoder.Flushed()) {
                encoder.WriteRun(runByte, 2);
            } else if (i + 1 == data.size() || data[i + 1] != c) {
                // The pair sits between literals: cheaper inside the literal run.
                encoder.AddLiteral(runByte);
                encoder.AddLiteral(runByte);
            } else {
                encoder.FlushLiterals();
                encoder.WriteRun(runByte, 2);
            }
        } else {
            encoder.AddLiteral(runByte);
        }
        runByte = c;
        count = 1;
    }
    // The loop settles a run only when a different byte follows, so the last run is settled here.
    // A single byte joins the literals, which are flushed before any final run of two or more to
    // keep the byte order.
    if (count == 1) {
        encoder.AddLiteral(runByte);
    }
    if (encoder.HasLiterals()) {
        encoder.FlushLiterals();
    }
    if (count >= 2) {
        encoder.WriteRun(runByte, count);
    }
    out.push_back(static_cast<char>(kEndMarker));
    return out;
}

std::unique_ptr<TkvMemoryStream> TkvRLEFilter::EncodeStream(std::istream& source) {
    return MakeMemoryStream(EncodeString(ReadWholeStream(source)));
}

std::string TkvRLEFilter::DecodeString(std::string_view data) {
    // Data without the final 128, empty data included, raises before any output is produced.
    if (data.empty() || static_cast<unsigned char>(data.back()) != kEndMarker) {
        throw ERunLengthDecodeError("EndOfData Marker is wrong");
    }
    const std::size_t end = data.size() - 1; // index of the final marker
    std::string out;
    std::size_t i = 0;
    while (i < end) {
        const unsigned length = static_cast<unsigned char>(data[i]);
        if (length == kEndMarker) {
            throw ERunLengthDecodeError("Premature EndOfData Marker found");
        }
        if (length < 128) {
            const std::size_t count = length + 1;
            // Example: 02 41 42 80 asks for three literal bytes, but only two precede the marker,
            // so it raises.
            if (i + 1 + count > end) {
                throw ERunLengthDecodeError("Unexpected EndOfFile found");
            }
            CheckDecodedSize(out.size() + count);
            out.append(data.substr(i + 1, count));
            i += 1 + count;
        } else {
            if (i + 1 >= end) {
                throw ERunLengthDecodeError("Unexpected EndOfFile found");
            }
            const std::size_t count = 257 - length;
            CheckDecodedSize(out.size() + count);
            out.append(count, data[i + 1]);
            i += 2;
        }
    }
    return out;
}

std::unique_ptr<TkvMemoryStream> TkvRLEFilter::DecodeStream(std::istream& source) {
    return MakeMemoryStream(DecodeString(ReadWholeStream(source)));
}

} // namespace pdfalt
