#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "object_store.h"
#include "records.h"
#include "stream_reader.h"

namespace pdfalt {

// Entries by object number. Object numbers may be sparse and large, so the lists hold only the
// entries read; Count() is what a list with empty slots for the gaps would count.
template <typename T> class TkvEntryList {
public:
    void Put(std::int32_t number, const T& entry) { m_entries[number] = entry; }
    void Erase(std::int32_t number) { m_entries.erase(number); }
    const T* Find(std::int32_t number) const {
        const auto found = m_entries.find(number);
        return found == m_entries.end() ? nullptr : &found->second;
    }
    bool Empty() const { return m_entries.empty(); }
    // Highest object number + 1; 0 when empty.
    std::int32_t Count() const { return m_entries.empty() ? 0 : m_entries.rbegin()->first + 1; }
    const std::map<std::int32_t, T>& Entries() const { return m_entries; }

private:
    std::map<std::int32_t, T> m_entries;
};

using TkvXRefList = TkvEntryList<TkvXRefItem>;
using TkvXRefStmList = TkvEntryList<TkvXRefStmItem>;

// What the cross-reference reader needs from the document it reads for. The defaults do
// nothing, which is what a bare structure read (tests, fuzzing, benchmarks) wants.
class TkvXRefHost {
public:
    virtual ~TkvXRefHost() = default;
    // A status text ("Reading Cross-Reference Table").
    virtual void StatusMessage(const std::string& text) { (void)text; }
    // The document's reference walk over a value just read: it may read and store the
    // objects the value refers to.
    virtual void WalkReferences(TkvPDFObject& value) { (void)value; }
};

// Reads the cross-reference chain of a file, the trailer data it carries, indirect objects at
// their offsets, and the objects of object streams.
class TkvXRefReader {
public:
    // Nothing is owned; every argument must outlive the reader. `host` may be nullptr.
    TkvXRefReader(TkvPDFStreamReader& reader, TkvPDFObjectStore& store, TkvPDFTrailer& trailer,
                  TkvPDFInfo& info, TkvXRefHost* host = nullptr);

    // Reads every section reachable from the section at `startOffset` (the startxref value):
    // classic tables with their trailers, /Prev and /XRefStm, and cross-reference streams
    // with /Prev. Trailer values are taken from the newest section that has them; entries of
    // newer sections replace older ones. A start offset at neither kind raises
    // EPDFFileCorruptedError "File is corrupted"; a /Prev at neither kind is ignored; a chain
    // that leads back to a section being read raises EXRefCycleError.
    void ReadChain(std::int64_t startOffset);

    // Expands every object stream named by a type-2 entry, once each, adding its objects to
    // the store (or the information dictionary to `info`). A container that is missing, not
    // a stream, or itself stored in an object stream raises EObjectStreamError.
    void ExpandObjectStreams();

    // The indirect object at `offset`, with its stream data read; nullptr for offset 0.
    // Anything but an indirect object raises EUnexpectedObjectError. A stream's dictionary is
    // walked first (unless /Type is /XRef); its /Length is resolved through the store, else
    // read from the file; when the data cannot be read with it, /Length1 is tried.
    std::unique_ptr<TkvPDFIndirectObject> ReadObjectAt(std::int64_t offset);

    // Offset of an in-use object: the classic entry, else a type-1 stream entry; 0 when none.
    std::int64_t OffsetOf(std::int32_t number) const;

    const TkvXRefList& Table() const { return m_table; }
    const TkvXRefStmList& StreamEntries() const { return m_streamEntries; }
    // True when the start section was a cross-reference stream.
    bool StartIsStream() const { return m_startIsStream; }

private:
    struct Section;
    enum class SectionKind { Classic, Stream, Neither };

    SectionKind KindAt(std::int64_t offset);
    Section ReadClassicSection(std::int64_t offset);
    Section ReadStreamSection(std::int64_t offset);
    void TakeTrailerValues(const TkvPDFDictObject& dict);
    void Apply(const Section& section);
    std::optional<std::int64_t> ResolveLength(TkvPDFObject* value);
    std::string DecodeStreamData(const TkvPDFStreamObject& stream, bool forObjectStream);
    void ExpandObjectStream(std::int32_t container, bool& firstObject);

    TkvPDFStreamReader& m_reader;
    TkvPDFObjectStore& m_store;
    TkvPDFTrailer& m_trailer;
    TkvPDFInfo& m_info;
    TkvXRefHost m_defaultHost;
    TkvXRefHost& m_host;

    TkvXRefList m_table;
    TkvXRefStmList m_streamEntries;
    std::set<std::int32_t> m_expanded;
    bool m_startIsStream = false;
    bool m_infoKnown = false;
    bool m_idKnown = false;
    bool m_encryptKnown = false;
};

} // namespace pdfalt
