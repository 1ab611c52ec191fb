#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace pdfcore {

// The filters' one place that views PDF bytes as the unsigned bytes zlib and the decoders use.
inline const std::uint8_t* AsFilterBytes(std::string_view bytes) {
    return reinterpret_cast<const std::uint8_t*>(bytes.data());
}
inline std::uint8_t* AsFilterBytes(char* bytes) {
    return reinterpret_cast<std::uint8_t*>(bytes);
}

// Every decoder bounds the bytes it produces for one stream. A few hundred bytes of Flate or
// LZW data can expand to gigabytes, so a decoder stops at MaxOutput, keeps what it produced so
// far and sets LimitReached. One gigabyte is far above any content, cross-reference, object or
// metadata stream of a real file; tests and the fuzz target lower it.
inline constexpr std::size_t kDefaultMaxDecodedBytes = std::size_t{1} << 30;

// Settings and findings of one decode. Decoders never fail: they return the bytes they could
// produce, and record here what kept the result from being a faithful decoding.
struct TPDFDecodeContext {
    std::size_t MaxOutput = kDefaultMaxDecodedBytes; // per decoder stage, in bytes
    bool LimitReached = false;     // a decoder stopped at MaxOutput (or could not get memory)
    bool Damaged = false;          // corrupt or truncated Flate data, or a failed zlib call
    bool FilterNotApplied = false; // a filter of the chain was passed over (unknown name)

    // True when every filter was applied to intact data and nothing was cut at the limit.
    bool Faithful() const { return !LimitReached && !Damaged && !FilterNotApplied; }
};

// Growable output of a decoder: grows geometrically, never beyond the context's MaxOutput.
// Grow failures (the limit, or no memory) are reported by Reserve/Append returning false,
// after which the decoder stops and returns what it has.
class TPDFOutputBuffer {
public:
    // `context` may be null: the default limit applies and nothing is reported.
    TPDFOutputBuffer(TPDFDecodeContext* context, std::size_t initialSize);

    // Makes room for `count` more bytes. False (and LimitReached set) when that would pass the
    // limit or memory runs out; the buffer is then unchanged.
    bool Reserve(std::size_t count);
    // Room for at least one more byte, as much as the next growth step allows; 0 at the limit.
    std::size_t GrowFree();
    // Appends bytes that do not live inside this buffer; false at the limit (nothing appended).
    bool Append(const char* bytes, std::size_t count);

    char* Data() { return m_bytes.data(); }
    std::size_t Size() const { return m_used; }
    std::size_t Free() const { return m_bytes.size() - m_used; }
    void Commit(std::size_t count) { m_used += count; }
    std::size_t Limit() const { return m_limit; }
    void MarkLimitReached();
    // The produced bytes; the buffer is empty afterwards.
    std::string Take();

private:
    bool GrowTo(std::size_t size);

    TPDFDecodeContext* m_context;
    std::size_t m_limit;
    std::string m_bytes;
    std::size_t m_used = 0;
};

} // namespace pdfcore
