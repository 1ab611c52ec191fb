#pragma once

#include <cstdint>
#include <vector>

#include "filters/filter.h"

namespace pdfalt {

// LZW decoder, the PDF variant with early change (codes grow one entry early). There is no
// encoder. A code that names no table entry raises ELZWDecodeError; output past
// MaxDecodedSize() raises EDecodeMemoryLimitError.
class TkvLZWFilter final : public TkvFilter {
public:
    std::unique_ptr<TkvMemoryStream> DecodeStream(std::istream& source) override;
    std::string DecodeString(std::string_view data) override;

private:
    // One table entry: the code of its prefix entry (or -1) and its last byte, with the
    // entry's length and first byte, so an entry is written without building strings.
    struct TableEntry {
        std::int32_t Prefix = -1;
        std::uint16_t Length = 0;
        std::uint8_t Last = 0;
        std::uint8_t First = 0;
    };
    void ResetTable();
    void AddEntry(std::int32_t prefix, std::uint8_t last);
    void AppendEntry(std::int32_t code, std::string& out) const;

    std::vector<TableEntry> m_table;
};

} // namespace pdfalt
