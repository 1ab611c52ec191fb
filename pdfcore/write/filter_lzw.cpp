#include "write/filter_lzw.h"

#include <cstring>
#include <new>

namespace pdfcore {

namespace {

constexpr std::size_t kOutputStep = 4096;

} // namespace

void TPDFLZWDecompressor::Reset(std::string_view data, const TPDFLZWParms& parms) {
    m_earlyChange = parms.EarlyChange == 1;
    m_input = data;
    m_bytePos = 0;
    m_bitPos = 0;
    ResetCodeWidth();
    m_nextCode = kFirstFreeCode;
    m_arena.resize(256);
    for (std::uint32_t i = 0; i < kTableSize; ++i) {
        m_table[i] = i < 256 ? TEntry{i, 1, true} : TEntry{};
        if (i < 256) {
            m_arena[i] = static_cast<char>(i);
        }
    }
}

void TPDFLZWDecompressor::ResetCodeWidth() {
    m_codeWidth = m_initialCodeWidth;
    m_codeMask = (1u << m_codeWidth) - 1;
    m_changeCode = m_earlyChange ? m_codeMask - 1 : m_codeMask;
}

std::uint32_t TPDFLZWDecompressor::ReadCode() {
    const std::size_t size = m_input.size();
    // The data is read as if three zero bytes followed it. A code may start in the data or in
    // the first of those bytes; one that would start later is the end of the data.
    if (m_bytePos > size) {
        return kEndCode;
    }
    const auto* bytes = AsFilterBytes(m_input);
    std::uint32_t window;
    if (m_bytePos + 2 < size) {
        window = (std::uint32_t{bytes[m_bytePos]} << 16) |
                 (std::uint32_t{bytes[m_bytePos + 1]} << 8) | bytes[m_bytePos + 2];
    } else {
        window = 0;
        for (std::size_t k = 0; k < 3; ++k) {
            const std::size_t at = m_bytePos + k;
            window = (window << 8) | (at < size ? bytes[at] : 0u);
        }
    }
    const std::uint32_t code = (window >> (24 - m_bitPos - m_codeWidth)) & m_codeMask;
    m_bitPos += static_cast<unsigned>(m_codeWidth);
    m_bytePos += m_bitPos >> 3;
    m_bitPos &= 7;
    return code;
}

const char* TPDFLZWDecompressor::Bytes(const TEntry& entry) const {
    return (entry.InArena ? m_arena.data() : m_out->Data()) + entry.Offset;
}

bool TPDFLZWDecompressor::Extend(const TEntry& entry, char byte, TEntry& result) {
    if (entry.Length == 0) {
        result = TEntry{static_cast<std::uint8_t>(byte), 1, true};
        return true;
    }
    // In well-formed data the previous string was just written to the output and the new
    // code's first byte follows it there, so the longer string is a slice already.
    const std::size_t end = entry.Offset + entry.Length;
    const std::size_t available = entry.InArena ? m_arena.size() : m_out->Size();
    if (end < available && Bytes(entry)[entry.Length] == byte) {
        result = TEntry{entry.Offset, entry.Length + 1, entry.InArena};
        return true;
    }
    // Otherwise (only for invalid codes) the string is copied to the arena, which obeys the
    // same bound as the output.
    if (m_arena.size() >= m_limit || entry.Length + std::size_t{1} > m_limit - m_arena.size()) {
        m_out->MarkLimitReached();
        return false;
    }
    try {
        const std::size_t offset = m_arena.size();
        m_arena.resize(offset + entry.Length + 1);
        std::memmove(m_arena.data() + offset, Bytes(entry), entry.Length);
        m_arena[offset + entry.Length] = byte;
        result = TEntry{offset, entry.Length + 1, true};
        return true;
    } catch (const std::bad_alloc&) {
        m_out->MarkLimitReached();
        return false;
    }
}

bool TPDFLZWDecompressor::Emit(const TEntry& entry, const char* extra, TEntry& where) {
    const std::size_t length = entry.Length + (extra ? 1 : 0);
    if (!m_out->Reserve(length)) {
        return false;
    }
    // Reserve may have moved the output, so the source is looked up only now. It lies wholly
    // before the write position, so the two never overlap.
    char* target = m_out->Data() + m_out->Size();
    std::memcpy(target, Bytes(entry), entry.Length);
    if (extra) {
        target[entry.Length] = *extra;
    }
    where = TEntry{m_out->Size(), static_cast<std::uint32_t>(length), false};
    m_out->Commit(length);
    return true;
}

void TPDFLZWDecompressor::Store(const TEntry& entry) {
    m_table[m_nextCode] = entry;
    if (m_nextCode == m_changeCode && m_codeWidth < kMaxCodeWidth) {
        ++m_codeWidth;
        m_codeMask = (1u << m_codeWidth) - 1;
        m_changeCode = m_earlyChange ? m_codeMask - 1 : m_codeMask;
    }
    // A full table keeps overwriting its last slot.
    if (m_nextCode < kTableSize - 1) {
        ++m_nextCode;
    }
}

std::string TPDFLZWDecompressor::Decompress(std::string_view data, const TPDFLZWParms& parms,
                                            TPDFDecodeContext* context) {
    Reset(data, parms);
    TPDFOutputBuffer out(context, kOutputStep);
    m_out = &out;
    m_limit = out.Limit();

    std::uint32_t code = ReadCode();
    if (code == kClearCode) {
        code = ReadCode();
    }
    // `previous` is the string of the previous code as the table holds it.
    TEntry previous{};
    if (code != kEndCode) {
        if (!Emit(m_table[code], nullptr, previous)) {
            code = kEndCode;
        }
    }
    while (code != kEndCode) {
        code = ReadCode();
        if (code == kEndCode) {
            break;
        }
        if (code == kClearCode) {
            // The entry formed by the next code lands in slot 257, which no code reads (257
            // is the end code); real entries start again at 258.
            ResetCodeWidth();
            m_nextCode = kEndCode;
            previous = TEntry{};
            continue;
        }
        TEntry written;
        TEntry added;
        if (code < m_nextCode) {
            const TEntry entry = m_table[code];
            if (!Emit(entry, nullptr, written)) {
                break;
            }
            if (entry.Length > 0) {
                if (!Extend(previous, *Bytes(entry), added)) {
                    break;
                }
                Store(added);
            }
            previous = written;
        } else {
            // A code not yet in the table: the previous string plus its own first byte.
            const bool defined = previous.Length > 0;
            const char first = defined ? *Bytes(previous) : '\0';
            if (!Emit(previous, defined ? &first : nullptr, written)) {
                break;
            }
            const std::uint32_t slot = m_nextCode;
            Store(written);
            // Only a code equal to the slot just filled names what was written; any other
            // undefined code keeps whatever its slot holds.
            previous = code == slot ? written : m_table[code];
        }
    }
    m_out = nullptr;
    m_arena.clear();
    m_arena.shrink_to_fit();
    std::string result = out.Take();
    return RemovePredictor(std::move(result), parms);
}

} // namespace pdfcore
