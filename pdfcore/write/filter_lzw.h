#pragma once

#include "write/filter_output.h"
#include "write/filter_predictor.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace pdfcore {

// LZW decoder for /LZWDecode data: codes of 9 to 12 bits packed most significant bit first
// (fill order 1, the only one PDF uses), clear
// code 256, end-of-data code 257, first free code 258. One instance may decode several
// streams; each Decompress starts from a fresh table.
class TPDFLZWDecompressor {
public:
    TPDFLZWDecompressor() = default;

    // Decodes `data`, then undoes the predictor of `parms` (see RemovePredictor). Never fails:
    // codes are taken as they come (a code beyond the table builds its string from the
    // previous one, as in the "KwKwK" case); reading past the data yields the end code, so
    // empty input gives one zero byte. Output stops at the context's MaxOutput.
    std::string Decompress(std::string_view data, const TPDFLZWParms& parms,
                           TPDFDecodeContext* context = nullptr);

private:
    static constexpr std::uint32_t kClearCode = 256;
    static constexpr std::uint32_t kEndCode = 257;
    static constexpr std::uint32_t kFirstFreeCode = 258;
    static constexpr std::uint32_t kTableSize = 4096;
    static constexpr int kMaxCodeWidth = 12;

    // A table string, kept as a slice of the output (where it was written) or of the arena
    // (single bytes, and strings that never appeared whole in the output).
    struct TEntry {
        std::size_t Offset = 0;
        std::uint32_t Length = 0;
        bool InArena = true;
    };

    void Reset(std::string_view data, const TPDFLZWParms& parms);
    std::uint32_t ReadCode();
    void ResetCodeWidth();
    const char* Bytes(const TEntry& entry) const;
    // entry + one byte, without copying when the bytes already stand that way somewhere.
    bool Extend(const TEntry& entry, char byte, TEntry& result);
    // Appends entry (and `extra` when given) to the output; its slice is returned in `where`.
    bool Emit(const TEntry& entry, const char* extra, TEntry& where);
    void Store(const TEntry& entry);

    bool m_earlyChange = true;
    int m_initialCodeWidth = 9;
    int m_codeWidth = 9;
    std::uint32_t m_codeMask = 511;
    std::uint32_t m_nextCode = kFirstFreeCode;
    std::uint32_t m_changeCode = 510;

    std::string_view m_input; // read as if followed by three zero bytes
    std::size_t m_bytePos = 0;
    unsigned m_bitPos = 0;

    std::array<TEntry, kTableSize> m_table{};
    std::string m_arena;
    TPDFOutputBuffer* m_out = nullptr;
    std::size_t m_limit = kDefaultMaxDecodedBytes;
};

} // namespace pdfcore
