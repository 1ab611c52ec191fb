/*
 * Reads a PDF file's cross-reference data, starting from one offset and following each section's
 * /Prev and /XRefStm links back to older sections. Classic "xref" tables and cross-reference
 * streams are both parsed into Section values and applied oldest first, so newer entries overwrite
 * older ones in the classic offset table and the stream-entry table. Trailer keys are taken while
 * sections are read, and the newest section is read first. ExpandObjectStreams later reads each
 * container named by a type-2 entry and adds its current objects to the object store. All reads
 * share one stream reader, and TkvReaderState restores its position around nested reads.
 */
#include "xref_reader.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "filters/filter.h"
#include "pdfalt/errors.h"

namespace pdfalt {

namespace {

constexpr const char* kInvalidXRefStream = "Invalid cross-reference stream";
constexpr const char* kXRefTableError = "Error reading cross-reference table";

bool HasName(const std::vector<std::string>& names, std::string_view name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

// True only when the object is a dictionary whose /Type is a name equal to type. A non-dictionary,
// a missing /Type or a non-name /Type gives false.
bool IsTyped(const TkvPDFObject* object, std::string_view type) {
    const auto* dict = As<TkvPDFDictObject>(object);
    const auto* name = dict != nullptr ? As<TkvPDFNameObject>(dict->Find("/Type")) : nullptr;
    return name != nullptr && name->Name == type;
}

// Trims spaces from one fixed-width field of a 20-byte classic entry and parses it. Example: "
// 00000" gives 0 and "0000012345" gives 12345. Negative values and values above the int32 maximum
// raise the table error.
std::int32_t EntryField(std::string_view text) {
    const std::size_t first = text.find_first_not_of(' ');
    const std::size_t last = text.find_last_not_of(' ');
    const std::string_view trimmed =
        first == std::string_view::npos ? std::string_view() : text.substr(first, last - first + 1);
    const std::int64_t value = ParseIntegerToken(trimmed);
    if (value < 0 || value > std::numeric_limits<std::int32_t>::max()) {
        throw EXRefTableError(kXRefTableError);
    }
    return static_cast<std::int32_t>(value);
}

// Saves the reader's position and current object numbers and puts them back on scope exit,
// so a nested read (a /Length object, the host's reference walk) leaves the outer one intact.
class TkvReaderState {
public:
    explicit TkvReaderState(TkvPDFStreamReader& reader)
        : m_reader(reader), m_position(reader.Position()), m_number(reader.CurrentObjectNumber),
          m_generation(reader.CurrentGeneration) {}
    ~TkvReaderState() {
        m_reader.Seek(m_position);
        m_reader.CurrentObjectNumber = m_number;
        m_reader.CurrentGeneration = m_generation;
    }
    TkvReaderState(const TkvReaderState&) = delete;
    TkvReaderState& operator=(const TkvReaderState&) = delete;

private:
    TkvPDFStreamReader& m_reader;
    std::int64_t m_position;
    std::int32_t m_number;
    std::int32_t m_generation;
};

} // namespace

// One parsed section. Offset identifies it for cycle detection, Prev and XRefStm stay -1 when the
// section has no such link, and Classic and Stream keep entries in file order for Apply.
struct TkvXRefReader::Section {
    std::int64_t Offset = 0;
    std::int64_t Prev = -1;
    std::int64_t XRefStm = -1;
    std::vector<std::pair<std::int32_t, TkvXRefItem>> Classic;
    std::vector<std::pair<std::int32_t, TkvXRefStmItem>> Stream;
};

// With no host given, m_host binds to m_defaultHost, so status and reference-walk calls never need
// a null check.
TkvXRefReader::TkvXRefReader(TkvPDFStreamReader& reader, TkvPDFObjectStore& store,
                             TkvPDFTrailer& trailer, TkvPDFInfo& info, TkvXRefHost* host)
    : m_reader(reader), m_store(store), m_trailer(trailer), m_info(info),
      m_host(host != nullptr ? *host : m_defaultHost) {}

// Classifies the bytes at offset, moving the reader there. "xref" either in the first four bytes
// or in five bytes trimmed of whitespace (for example "\nxref") means a classic table. A leading
// digit is taken as the "N G obj" header of a cross-reference stream. Offsets outside the file
// give Neither.
TkvXRefReader::SectionKind TkvXRefReader::KindAt(std::int64_t offset) {
    if (offset < 0 || offset >= m_reader.Size()) {
        return SectionKind::Neither;
    }
    m_reader.Seek(offset);
    const std::string_view four = m_reader.PeekChars(4);
    std::string_view five = m_reader.PeekChars(5);
    while (!five.empty() && IsWhiteSpace(five.front())) {
        five.remove_prefix(1);
    }
    while (!five.empty() && IsWhiteSpace(five.back())) {
        five.remove_suffix(1);
    }
    if (four == "xref" || five == "xref") {
        return SectionKind::Classic;
    }
    return IsDigit(m_reader.PeekChar()) ? SectionKind::Stream : SectionKind::Neither;
}

void TkvXRefReader::ReadChain(std::int64_t startOffset) {
    const SectionKind startKind = KindAt(startOffset);
    if (startKind == SectionKind::Neither) {
        throw EPDFFileCorruptedError("File is corrupted");
    }
    // Records whether the newest section is a stream, because only the start kind is remembered.
    m_startIsStream = startKind == SectionKind::Stream;

    // The chain is walked with an explicit stack rather than recursion, so a long chain of
    // updates cannot exhaust the call stack. A section's older sections (/Prev, then
    // /XRefStm) are applied before its own entries, so newer entries win.
    struct Frame {
        Section Data;
        int Step = 0;
    };
    std::vector<Frame> stack;
    std::set<std::int64_t> onPath;
    std::set<std::int64_t> done;
    // Reads a section and pushes it unless it was already applied through another link. An offset
    // that is still on the current path is a loop and throws. If the read throws, nothing is
    // pushed or marked.
    const auto enter = [&](std::int64_t offset, SectionKind kind) {
        if (onPath.count(offset) != 0) {
            throw EXRefCycleError(FormatMessage("Cross-reference chain leads back to offset %lld",
                                                static_cast<long long>(offset)));
        }
        if (done.count(offset) != 0) {
            return; // already read through another link
        }
        Section section =
            kind == SectionKind::Classic ? ReadClassicSection(offset) : ReadStreamSection(offset);
        onPath.insert(offset);
        stack.push_back(Frame{std::move(section), 0});
    };

    enter(startOffset, startKind);
    while (!stack.empty()) {
        Frame& top = stack.back();
        // Step 0 follows /Prev, step 1 follows /XRefStm, and step 2 applies the frame. Example:
        // newest N with /Prev P. N is pushed, P is entered and applied, then N's /XRefStm is
        // followed, and only then is N applied, so N overrides P.
        if (top.Step < 2) {
            const std::int64_t next = top.Step == 0 ? top.Data.Prev : top.Data.XRefStm;
            ++top.Step;
            if (next >= 0) {
                const SectionKind kind = KindAt(next);
                // Links that do not point at a section are ignored here, whereas a bad start
                // offset throws.
                if (kind != SectionKind::Neither) {
                    enter(next, kind); // may reallocate the stack: `top` is not used after
                }
            }
            continue;
        }
        Apply(top.Data);
        onPath.erase(top.Data.Offset);
        done.insert(top.Data.Offset);
        stack.pop_back();
    }
}

// The newest section is read first, so the first value found for each key is kept. /Root is taken
// only while RootNumber is still -1.
void TkvXRefReader::TakeTrailerValues(const TkvPDFDictObject& dict) {
    if (m_trailer.RootNumber == -1) {
        if (const auto* root = As<TkvPDFIndirectReference>(dict.Find("/Root"))) {
            m_trailer.RootNumber = root->ObjectNumber;
        }
    }
    if (!m_idKnown) {
        if (const TkvPDFObject* id = dict.Find("/ID")) {
            m_trailer.ID = id->Clone();
            m_idKnown = true;
        }
    }
    if (!m_encryptKnown) {
        if (const TkvPDFObject* encrypt = dict.Find("/Encrypt")) {
            m_trailer.Encrypt = encrypt->Clone();
            m_encryptKnown = true;
        }
    }
    // Only the newest section names the information dictionary: when it has none, the
    // document has none.
    if (!m_infoKnown) {
        m_infoKnown = true;
        if (const auto* info = As<TkvPDFIndirectReference>(dict.Find("/Info"))) {
            m_trailer.Info = info->CloneAs<TkvPDFIndirectReference>();
        }
    }
}

// Reads the trailer that follows the table first, to get its links and trailer values, then seeks
// back to parse the subsections. Each subsection has a "first count" header followed by count
// entries of 20 bytes.
TkvXRefReader::Section TkvXRefReader::ReadClassicSection(std::int64_t offset) {
    m_host.StatusMessage("Reading Cross-Reference Table");
    Section section;
    section.Offset = offset;
    m_reader.Seek(offset);
    const auto trailer = m_reader.ReadTrailer();
    TakeTrailerValues(*trailer);
    section.Prev = IntegerValue(trailer->Find("/Prev")).value_or(-1);
    section.XRefStm = IntegerValue(trailer->Find("/XRefStm")).value_or(-1);

    m_reader.Seek(offset);
    // Stops at a digit, at "trailer" or at the end of the data, skipping the "xref" keyword and
    // line ends.
    const auto skipToDigit = [this] {
        while (!m_reader.AtEnd() && !IsDigit(m_reader.PeekChar()) &&
               m_reader.PeekChars(7) != "trailer") {
            m_reader.Skip(1);
        }
    };
    skipToDigit();
    while (m_reader.PeekChars(7) != "trailer") {
        const std::int64_t first = ParseIntegerToken(m_reader.ReadToken());
        const std::int64_t count = ParseIntegerToken(m_reader.ReadToken());
        // A zero count stops reading this table; entries from later subsections are not read.
        if (count == 0) {
            break;
        }
        if (count < 0 || first < 0) {
            throw EXRefTableError(kXRefTableError);
        }
        skipToDigit();
        for (std::int64_t i = 0; i < count; ++i) {
            // Entry layout: a 10-digit offset, then a space and a 5-digit generation, then a
            // space, then the type letter at index 17 and a two-byte line end. Example:
            // "0000000017 00000 n\r\n" gives offset 17, generation 0.
            const std::string entry = m_reader.ReadChars(20);
            if (entry.size() < 20) {
                throw EXRefTableError(kXRefTableError);
            }
            if (entry[17] != 'n') {
                continue; // free entries are dropped: an older in-use entry stays
            }
            // Entry numbers count up from the subsection's first number: with first 5, the third
            // entry is object 7.
            const std::int64_t number = first + i;
            if (number > std::numeric_limits<std::int32_t>::max()) {
                throw EXRefTableError(kXRefTableError);
            }
            TkvXRefItem item;
            item.Offset = EntryField(std::string_view(entry).substr(0, 10));
            item.Generation = EntryField(std::string_view(entry).substr(10, 6));
            item.EntryType = 'n';
            item.ObjectNumber = static_cast<std::int32_t>(number);
            section.Classic.emplace_back(item.ObjectNumber, item);
        }
        m_reader.SkipWhitespace();
    }
    return section;
}

// A cross-reference stream is an indirect stream object. Its dictionary supplies trailer values,
// the /Prev link, the /W field widths and the ranges of object numbers. Its decoded data is a run
// of fixed-width entries. This section kind never sets XRefStm.
TkvXRefReader::Section TkvXRefReader::ReadStreamSection(std::int64_t offset) {
    m_host.StatusMessage("Reading Cross-Reference Stream Table");
    Section section;
    section.Offset = offset;
    const auto object = ReadObjectAt(offset);
    const auto* stream = object ? As<TkvPDFStreamObject>(object->Value.get()) : nullptr;
    if (stream == nullptr) {
        throw EXRefStreamError(kInvalidXRefStream);
    }
    const TkvPDFDictObject& dict = *stream->Dict;
    const std::string data = DecodeStreamData(*stream, false);
    TakeTrailerValues(dict);
    section.Prev = IntegerValue(dict.Find("/Prev")).value_or(-1);

    // Three widths are required, each from 0 to 8 bytes. Example: /W [1 2 1] makes each entry 4
    // bytes.
    const auto* widths = As<TkvPDFArrayObject>(dict.Find("/W"));
    if (widths == nullptr || widths->Count() < 3) {
        throw EXRefStreamError(kInvalidXRefStream);
    }
    std::int64_t w[3] = {0, 0, 0};
    for (int i = 0; i < 3; ++i) {
        w[i] = IntegerValue(widths->Item(i)).value_or(-1);
        if (w[i] < 0 || w[i] > 8) {
            throw EXRefStreamError(kInvalidXRefStream);
        }
    }
    const std::size_t entrySize = static_cast<std::size_t>(w[0] + w[1] + w[2]);
    if (entrySize == 0) {
        throw EXRefStreamError(kInvalidXRefStream); // entries would take no bytes at all
    }

    std::vector<std::pair<std::int64_t, std::int64_t>> ranges;
    if (const auto* index = As<TkvPDFArrayObject>(dict.Find("/Index"))) {
        // /Index holds (first, count) pairs. A trailing odd element is ignored, and an empty
        // /Index yields no ranges.
        for (std::int32_t i = 0; i + 1 < index->Count(); i += 2) {
            const auto first = IntegerValue(index->Item(i));
            const auto count = IntegerValue(index->Item(i + 1));
            if (!first || !count || *first < 0 || *count < 0) {
                throw EXRefStreamError(kInvalidXRefStream);
            }
            ranges.emplace_back(*first, *count);
        }
    } else {
        const auto size = IntegerValue(dict.Find("/Size"));
        if (!size || *size < 0) {
            throw EXRefStreamError(kInvalidXRefStream);
        }
        ranges.emplace_back(0, *size);
    }

    std::size_t position = 0;
    // Reads width bytes big-endian at position and advances it. Width 0 consumes nothing and
    // returns absent. Example: bytes 00 2A read with width 2 give 42. Rejecting values above the
    // int32 maximum keeps the casts below exact.
    const auto field = [&](std::int64_t width, std::int64_t absent) {
        if (width == 0) {
            return absent;
        }
        std::uint64_t value = 0;
        for (std::int64_t i = 0; i < width; ++i) {
            value = value << 8 | static_cast<std::uint8_t>(data[position++]);
        }
        if (value > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max())) {
            throw EXRefStreamError(kInvalidXRefStream);
        }
        return static_cast<std::int64_t>(value);
    };
    for (const auto& [first, count] : ranges) {
        // A zero-count range ends the reading of this and all later ranges.
        if (count == 0) {
            break;
        }
        // Entries stop where the data ends, so a large /Size on short data allocates nothing.
        for (std::int64_t k = 0; k < count && position + entrySize <= data.size(); ++k) {
            const std::int64_t number = first + k;
            if (number > std::numeric_limits<std::int32_t>::max()) {
                throw EXRefStreamError(kInvalidXRefStream);
            }
            TkvXRefStmItem item;
            // A missing type field means "in use" (type 1), as in ISO 32000; the other
            // fields default to 0.
            item.EntryType = static_cast<std::int32_t>(field(w[0], 1));
            item.Field2 = static_cast<std::int32_t>(field(w[1], 0));
            item.Field3 = static_cast<std::int32_t>(field(w[2], 0));
            section.Stream.emplace_back(static_cast<std::int32_t>(number), item);
        }
    }
    return section;
}

// Put replaces any entry from an older section, and classic entries are applied before stream
// entries within one section.
void TkvXRefReader::Apply(const Section& section) {
    for (const auto& [number, item] : section.Classic) {
        m_table.Put(number, item);
    }
    for (const auto& [number, item] : section.Stream) {
        m_streamEntries.Put(number, item);
        // Sections are applied oldest first, and OffsetOf asks the classic table first: an
        // object that a newer stream section places in the file (a hybrid file's /XRefStm
        // holds the updated catalog, say) must not be read from an older table's offset.
        if (item.EntryType == 1) {
            m_table.Erase(number);
        }
    }
}

// Returns the stream data with its filters undone. With no filter, or with /DCTDecode anywhere in
// the chain, the raw bytes are returned unchanged. Object streams get the filters only, while
// cross-reference streams also get predictor decoding.
std::string TkvXRefReader::DecodeStreamData(const TkvPDFStreamObject& stream,
                                            bool forObjectStream) {
    const TkvPDFDictObject& dict = *stream.Dict;
    const std::vector<std::string> names = FilterNames(m_store.Resolve(dict.Find("/Filter")));
    if (names.empty() || HasName(names, "/DCTDecode")) {
        return stream.Data;
    }
    std::string data = DecodeChainString(stream.Data, FilterList(names));
    if (forObjectStream) {
        return data;
    }
    const TkvPDFObject* parms = m_store.Resolve(dict.Find("/DecodeParms"));
    // When /DecodeParms is an array, the first dictionary in it is used. An array without a
    // dictionary means no parameters.
    if (const auto* array = As<TkvPDFArrayObject>(parms)) {
        parms = nullptr;
        for (const auto& item : array->Items) {
            if (item->Kind == TkvObjectKind::Dict) {
                parms = item.get();
                break;
            }
        }
    }
    const auto* parmsDict = As<TkvPDFDictObject>(parms);
    if (parmsDict == nullptr) {
        return data;
    }
    // PNG predictors (10 and up) are what writers use; the TIFF predictor 2 is rare but valid
    // on 8-bit data. Predictor 1 (or none) leaves the data as it is.
    const std::int64_t predictor = IntegerValue(parmsDict->Find("/Predictor")).value_or(1);
    const std::int64_t columns = IntegerValue(parmsDict->Find("/Columns")).value_or(1);
    if (predictor >= 10) {
        return DecodePngPredictor(data, columns);
    }
    // Predictor 2 with a /BitsPerComponent other than 8 falls through to the error below.
    if (predictor == 2 && IntegerValue(parmsDict->Find("/BitsPerComponent")).value_or(8) == 8) {
        return DecodeTiffPredictor(data, columns,
                                   IntegerValue(parmsDict->Find("/Colors")).value_or(1));
    }
    if (predictor != 1) {
        throw EImproperPNGAlgorithm("Improper PNG algorithm tag in stream");
    }
    return data;
}

// Gives the integer a /Length-style value stands for, or nullopt when it cannot be found. The
// store is tried first, then the referenced object is parsed from the file at its cross-reference
// offset.
std::optional<std::int64_t> TkvXRefReader::ResolveLength(TkvPDFObject* value) {
    if (value == nullptr) {
        return std::nullopt;
    }
    if (const auto direct = IntegerValue(m_store.Resolve(value))) {
        return direct;
    }
    // A reference the store does not hold yet (nothing has been walked, as for the
    // cross-reference streams): read the length object from the file, without its own
    // stream data, so this cannot recurse.
    const auto* reference = As<TkvPDFIndirectReference>(value);
    if (reference == nullptr) {
        return std::nullopt;
    }
    const std::int64_t offset = OffsetOf(reference->ObjectNumber);
    // OffsetOf returns 0 for objects it cannot place, such as compressed, free or unknown objects.
    if (offset <= 0) {
        return std::nullopt;
    }
    // Restores the position, so the caller goes on reading stream data where it left off.
    TkvReaderState keep(m_reader);
    m_reader.Seek(offset);
    const auto object = m_reader.ParseObject();
    const auto* indirect = As<TkvPDFIndirectObject>(object.get());
    // A different object at that offset means the offset is unreliable, so no length is given.
    if (indirect == nullptr || indirect->ObjectNumber != reference->ObjectNumber) {
        return std::nullopt;
    }
    return IntegerValue(indirect->Value.get());
}

// Parses the indirect object at offset and, for a stream, fills in its data. Offset 0 means no
// known location and gives nullptr. Any parsed value other than an indirect object throws.
std::unique_ptr<TkvPDFIndirectObject> TkvXRefReader::ReadObjectAt(std::int64_t offset) {
    if (offset == 0) {
        return nullptr;
    }
    m_reader.Seek(offset);
    auto object = m_reader.ParseObject();
    if (!object || object->Kind != TkvObjectKind::IndirectObject) {
        throw EUnexpectedObjectError("Unexpected PDF object encountered");
    }
    std::unique_ptr<TkvPDFIndirectObject> indirect(
        static_cast<TkvPDFIndirectObject*>(object.release()));
    auto* stream = As<TkvPDFStreamObject>(indirect->Value.get());
    if (stream == nullptr) {
        return indirect;
    }
    // Where ParseObject left the reader. A retry with /Length1 restarts from here.
    const std::int64_t dataStart = m_reader.Position();
    // Cross-reference stream dictionaries are not passed to the host walk. The walk runs under a
    // saved state, so it cannot move the reader away from dataStart.
    if (!IsTyped(stream->Dict.get(), "/XRef")) {
        TkvReaderState keep(m_reader);
        m_host.WalkReferences(*stream->Dict);
    }
    // Without a usable /Length the data runs to the first "endstream".
    const std::int64_t length = ResolveLength(stream->Dict->Find("/Length")).value_or(-1);
    try {
        stream->Data =
            m_reader.ReadStreamData(length, indirect->ObjectNumber, indirect->Generation);
    } catch (const EkvPDFError&) {
        // When reading with /Length fails, the read is retried once with /Length1. Without
        // /Length1 the first error is rethrown.
        const auto fallback = ResolveLength(stream->Dict->Find("/Length1"));
        if (!fallback) {
            throw;
        }
        m_reader.Seek(dataStart);
        stream->Data =
            m_reader.ReadStreamData(*fallback, indirect->ObjectNumber, indirect->Generation);
    }
    return indirect;
}

// The classic table is asked first, then a type-1 stream entry, whose Field2 is the byte offset.
// Compressed (type 2), free and unknown objects give 0.
std::int64_t TkvXRefReader::OffsetOf(std::int32_t number) const {
    if (const TkvXRefItem* item = m_table.Find(number)) {
        return item->Offset;
    }
    if (const TkvXRefStmItem* entry = m_streamEntries.Find(number)) {
        if (entry->EntryType == 1) {
            return entry->Field2;
        }
    }
    return 0;
}

// Field2 of a type-2 entry is the number of its container. m_expanded makes each container expand
// once, even across calls. firstObject is shared by all containers, so it marks the first object
// stored in this pass.
void TkvXRefReader::ExpandObjectStreams() {
    bool firstObject = true;
    for (const auto& [number, entry] : m_streamEntries.Entries()) {
        if (entry.EntryType != 2 || m_expanded.count(entry.Field2) != 0) {
            continue;
        }
        m_expanded.insert(entry.Field2);
        ExpandObjectStream(entry.Field2, firstObject);
    }
}

void TkvXRefReader::ExpandObjectStream(std::int32_t container, bool& firstObject) {
    const auto invalid = [container] {
        return EObjectStreamError(FormatMessage("Invalid object stream (%d)", container));
    };
    // Container numbers outside 0 to Count()-1 of the stream-entry table are refused.
    if (container < 0 || container >= m_streamEntries.Count()) {
        throw invalid();
    }
    // The container's own offset: its type-1 stream entry, else the classic table. A
    // container that is itself compressed (in another object stream, or in itself) has
    // neither and is refused.
    std::int64_t offset = 0;
    const TkvXRefStmItem* own = m_streamEntries.Find(container);
    if (own != nullptr && own->EntryType == 1) {
        offset = own->Field2;
    } else if (const TkvXRefItem* item = m_table.Find(container)) {
        offset = item->Offset;
    }
    // A container with no known offset reaches ReadObjectAt with 0 and gets nullptr, which raises
    // the invalid-stream error.
    const auto object = ReadObjectAt(offset);
    const auto* stream = object ? As<TkvPDFStreamObject>(object->Value.get()) : nullptr;
    if (stream == nullptr) {
        throw invalid();
    }
    const TkvPDFDictObject& dict = *stream->Dict;
    if (HasName(FilterNames(m_store.Resolve(dict.Find("/Filter"))), "/DCTDecode")) {
        return; // image data, not objects
    }
    // Only streams typed /ObjStm hold objects. Others are skipped without error.
    if (!IsTyped(&dict, "/ObjStm")) {
        return;
    }
    // /N is the number of header pairs, and /First is the offset of the first object within the
    // decoded data.
    const auto count = IntegerValue(m_store.Resolve(dict.Find("/N")));
    const auto first = IntegerValue(m_store.Resolve(dict.Find("/First")));
    if (!count || !first || *count < 0 || *first < 0) {
        throw invalid();
    }
    // A separate reader over the decoded bytes, so the header and object offsets are relative to
    // the decoded data.
    TkvPDFStreamReader objects(DecodeStreamData(*stream, true), m_reader.Owner);
    std::vector<std::pair<std::int32_t, std::int64_t>> pairs;
    for (std::int64_t i = 0; i < *count; ++i) {
        // Each pair consumes tokens, so a huge /N ends at the data's end with an error.
        const std::int64_t number = ParseIntegerToken(objects.ReadToken());
        const std::int64_t relative = ParseIntegerToken(objects.ReadToken());
        if (number < 0 || number > std::numeric_limits<std::int32_t>::max()) {
            throw invalid();
        }
        pairs.emplace_back(static_cast<std::int32_t>(number), relative);
    }
    for (const auto& [number, relative] : pairs) {
        // An object that the cross-reference data places elsewhere (a newer version in
        // another object stream, a plain object, a free entry) is an old copy: storing it
        // too would let it shadow the current one.
        const TkvXRefStmItem* entry = m_streamEntries.Find(number);
        // An object with a stream entry is kept only when that entry is type 2 in this container.
        // An object without one is kept only when the classic table does not list it either.
        if (entry != nullptr ? !(entry->EntryType == 2 && entry->Field2 == container)
                             : m_table.Find(number) != nullptr) {
            continue;
        }
        // Example: with /First 10, the pair "13 5" places object 13 at byte 15 of the decoded
        // data.
        objects.Seek(*first + relative);
        std::unique_ptr<TkvPDFObject> value = objects.ParseObject();
        if (!value) {
            value = std::make_unique<TkvPDFNullObject>();
        }
        if (value->Kind == TkvObjectKind::IndirectObject) {
            throw invalid(); // object streams hold bare values, never "N G obj"
        }
        // /Pages dictionaries are not passed to the host's reference walk.
        const bool isPages = IsTyped(value.get(), "/Pages");
        if (!isPages) {
            m_host.WalkReferences(*value);
        }
        // The information dictionary goes to m_info instead of the store. A non-dictionary value
        // with that number is dropped, and neither case clears firstObject.
        if (m_trailer.Info && number == m_trailer.Info->ObjectNumber) {
            if (const auto* info = As<TkvPDFDictObject>(value.get())) {
                m_info.SetDict(info->CloneAs<TkvPDFDictObject>());
            }
            continue;
        }
        auto indirect =
            std::make_unique<TkvPDFIndirectObject>(m_reader.Owner, number, 0, std::move(value));
        // Every stored object except a /Pages dictionary gets UseCount 1. A /Pages dictionary gets
        // it only when it is the first object stored in this pass.
        if (!isPages || firstObject) {
            indirect->UseCount = 1;
        }
        firstObject = false;
        m_store.Add(std::move(indirect));
    }
}

} // namespace pdfalt
