#pragma once

// The damaged-file scan: finds "n g obj" headers and the last trailer dictionary by looking at
// the raw bytes, for files whose cross-reference data cannot be read.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace pdfcore {

class TBPLRawAnalyser {
public:
    // Scans the whole of `source` (the file in memory) from offset 0; earlier results are
    // replaced. Linear in the size of the source.
    void Analyse(std::string_view source);

    std::int32_t ObjectCount() const { return static_cast<std::int32_t>(m_numbers.size()); }
    // 0 outside 0..ObjectCount()-1. A number or generation too long for 32 bits is -1.
    std::int32_t ObjectNumber(std::int32_t index) const;
    std::int32_t Generation(std::int32_t index) const;
    // 0-based offset of the first digit of the object number.
    std::int64_t Location(std::int32_t index) const;
    // The last trailer dictionary ("<<" after the last "trailer" up to the first ">>"), or
    // empty when there is none.
    const std::string& TrailerText() const { return m_trailer; }
    // A record of the scan, lines ending in CR LF.
    const std::string& LogText() const { return m_log; }

private:
    std::vector<std::int32_t> m_numbers;
    std::vector<std::int32_t> m_generations;
    std::vector<std::int64_t> m_locations;
    std::string m_trailer;
    std::string m_log;
};

} // namespace pdfcore
