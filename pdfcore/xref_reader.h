#pragma once

// Reading the cross-reference data of a file held in memory: classic tables and
// cross-reference streams, the /XRefStm and /Prev chain, the trailer.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_set>

namespace pdfcore {

// Type bytes reported with each entry.
inline constexpr char kEntryInUse = 'n';
inline constexpr char kEntryFree = 'f';
inline constexpr char kEntryCompressed = 'c'; // offset: object stream number; generation: index
inline constexpr char kEntryUnknown = ' ';

class TPDFXRefReader {
public:
    // Called with (object number, generation, type byte, offset) for every entry read.
    using EntryCallback = std::function<void(std::int64_t number, std::int64_t generation,
                                             char type, std::int64_t offset)>;
    // Called with the trailer dictionary of every section, written as PDF text.
    using TrailerCallback = std::function<void(const std::string& text)>;
    // Called with a section's offset before it is read, and with the negated offset when
    // reading it failed.
    using SectionCallback = std::function<void(std::int64_t offset)>;

    // `source` (the whole file) must outlive the reader.
    TPDFXRefReader(std::string_view source, EntryCallback onEntry, TrailerCallback onTrailer,
                   SectionCallback onSection);

    // Offset named after the last "startxref" before the end marker; 0 when not found.
    std::int64_t FindStartXRef() const;
    // Reads the section at `offset` and the sections its /XRefStm and /Prev lead to. True only
    // when every section of the /Prev chain was read. A section offset met a second time (a
    // /Prev or /XRefStm cycle) fails the chain.
    bool ReadSection(std::int64_t offset);
    // Up to `count` bytes from `offset` (a negative offset reads from 0), cut at the end.
    std::string_view ReadWindow(std::int64_t count, std::int64_t offset) const;

    // Set when a classic trailer carries /XRefStm.
    bool Hybrid = false;

    // Largest decoded size accepted for one cross-reference stream. Entries are a few bytes
    // each and a file cannot hold more objects than bytes, so anything beyond this bound is
    // a decompression bomb.
    std::size_t MaxDecodedBytes() const;

private:
    enum class TSectionResult { Failed, Done, Continue };
    bool ReadOneChain(std::int64_t offset);
    TSectionResult ReadSectionAt(std::int64_t offset, std::int64_t& prev);
    TSectionResult ReadClassic(std::int64_t p, std::int64_t& prev);
    TSectionResult ReadStream(std::int64_t p, std::int64_t& prev);

    std::string_view m_source;
    EntryCallback m_onEntry;
    TrailerCallback m_onTrailer;
    SectionCallback m_onSection;
    std::unordered_set<std::int64_t> m_visited;
};

} // namespace pdfcore
