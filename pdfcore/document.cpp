#include "document.h"

#include "parser.h"
#include "raw_analyser.h"
#include "write/filter_output.h"
#include "xref_reader.h"

#include <algorithm>
#include <iterator>
#include <limits>
#include <unordered_set>

namespace pdfcore {

namespace {

// GetObject nests when a /Length or an object stream is itself an indirect object that must
// be loaded first. Real files need two or three levels; the bound ends chains of such
// references that a hostile file strings together before they exhaust the stack.
constexpr int kMaxLoadDepth = 48;

constexpr std::size_t kHeaderWindow = 1024;

std::string_view LeadingVersion(std::string_view text) {
    std::size_t end = 0;
    while (end < text.size() && (IsDigit(text[end]) || text[end] == '.')) {
        ++end;
    }
    return text.substr(0, end);
}

// Reads a run of at most ten digits at `at` as a number; -1 when there is none.
std::int64_t DigitRunAt(std::string_view text, std::size_t& at) {
    const std::size_t start = at;
    std::int64_t value = 0;
    while (at < text.size() && IsDigit(text[at]) && at - start < 10) {
        value = value * 10 + (text[at] - '0');
        ++at;
    }
    return at > start && (at == text.size() || !IsDigit(text[at])) ? value : -1;
}

void SkipWhite(std::string_view text, std::size_t& at) {
    while (at < text.size() && IsWhite(text[at])) {
        ++at;
    }
}

// True when the bytes at `offset`, after white space, are the header "number generation obj"
// of the object a cross-reference entry promises there.
bool HoldsObjectHeader(std::string_view buffer, std::int64_t offset, std::int32_t number,
                       std::int32_t generation) {
    if (offset < 0 || offset >= static_cast<std::int64_t>(buffer.size())) {
        return false;
    }
    std::size_t at = static_cast<std::size_t>(offset);
    SkipWhite(buffer, at);
    if (DigitRunAt(buffer, at) != number || at >= buffer.size() || !IsWhite(buffer[at])) {
        return false;
    }
    SkipWhite(buffer, at);
    if (DigitRunAt(buffer, at) != generation) {
        return false;
    }
    SkipWhite(buffer, at);
    if (buffer.substr(at, 3) != "obj") {
        return false;
    }
    at += 3;
    return at == buffer.size() || IsWhite(buffer[at]) || IsDelimiter(buffer[at]);
}

class TLoadDepthGuard {
public:
    explicit TLoadDepthGuard(int& depth) : m_depth(depth) { ++m_depth; }
    ~TLoadDepthGuard() { --m_depth; }
    TLoadDepthGuard(const TLoadDepthGuard&) = delete;
    TLoadDepthGuard& operator=(const TLoadDepthGuard&) = delete;

private:
    int& m_depth;
};

} // namespace

TPDFDocument::TPDFDocument() {
    m_store.Resolver = [this](std::int32_t number, std::int32_t) -> TPDFObject* {
        TPDFIndObj* record = FindObject(number);
        return record != nullptr ? GetObject(*record) : nullptr;
    };
    m_store.Numbering = [this](TPDFObject* object) {
        const TPDFIndObj* record = NewIndirectObject(object);
        return TPDFObjectId{record->ObjectNumber, record->Generation};
    };
    Reset();
}

TPDFDocument::~TPDFDocument() = default;

void TPDFDocument::Reset() {
    m_buffer = std::make_shared<const std::string>();
    ResetKeepingBuffer();
    m_scanned = false;
}

void TPDFDocument::ResetKeepingBuffer() {
    m_pageTree = std::make_unique<TPDFPageTree>();
    m_objects.clear();
    m_numberIndex.clear();
    m_entries.clear();
    m_sectionOffsets.clear();
    m_seenNumbers.Clear();
    m_store.Clear();
    m_trailer = m_store.NewDictionary();
    m_security.Reset();
    m_version.clear();
    m_highestNumber = 0;
    m_rebuilt = false;
    m_noPageTree = false;
    m_linearized = false;
    m_encrypted = false;
    m_openedWithEmptyPassword = false;
    m_loadDepth = 0;
}

int TPDFDocument::LoadFromStream(std::istream& stream, const std::u16string& password) {
    std::string bytes;
    try {
        // A seekable stream is read in one piece at its known size; growing the string byte
        // by byte would briefly hold the file twice.
        const std::istream::pos_type start = stream.tellg();
        if (start != std::istream::pos_type(-1) && stream.seekg(0, std::ios::end)) {
            const std::streamoff size = stream.tellg() - start;
            stream.seekg(start);
            if (size > 0) {
                bytes.resize(static_cast<std::size_t>(size));
                stream.read(bytes.data(), size);
                bytes.resize(static_cast<std::size_t>(stream.gcount()));
            }
        }
        stream.clear();
        bytes.append(std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>());
    } catch (const std::exception&) {
        Reset();
        return kNotReadable;
    }
    return LoadFromBytes(std::move(bytes), password);
}

int TPDFDocument::LoadFromBytes(std::string bytes, const std::u16string& password) {
    int result = kNotReadable;
    try {
        Reset();
        const auto owned = std::make_shared<std::string>(std::move(bytes));
        m_buffer = owned;
        const std::size_t header = Buffer().find("%PDF-");
        const bool leadingGarbage = header != std::string::npos && header > 0;
        result = ParseDocument(password, leadingGarbage);
        if (result != kLoaded && leadingGarbage) {
            // Leading garbage: offsets count from the header, so it goes. The first pass is
            // thrown away entirely; its section offsets would cut objects at wrong places. An
            // encrypted file is retried too: with shifted offsets the first pass may have cut
            // the end off the encryption dictionary and so rejected a right password.
            ResetKeepingBuffer();
            m_scanned = false; // the retry may scan the buffer it now holds
            m_buffer.reset();
            if (owned.use_count() == 1) {
                // Nothing of the first pass holds the bytes any more: cutting them in place
                // keeps a large file in memory once instead of twice.
                owned->erase(0, header);
                m_buffer = owned;
            } else {
                m_buffer = std::make_shared<const std::string>(owned->substr(header));
            }
            result = ParseDocument(password, false);
        }
    } catch (...) {
        result = kNotReadable;
    }
    if (result != kLoaded) {
        Reset();
    }
    return result;
}

bool TPDFDocument::ReadHeader() {
    const std::string_view head = std::string_view(Buffer()).substr(0, kHeaderWindow);
    bool accepted = false;
    if (const std::size_t pdf = head.find("%PDF-"); pdf != std::string_view::npos) {
        const std::string_view candidate =
            LeadingVersion(std::string_view(Buffer()).substr(pdf + 5, 10));
        if (IsDecimalText(candidate)) {
            m_version = std::string(candidate);
            accepted = true;
        }
    }
    if (const std::size_t ps = head.find("%!PS-Adobe-"); ps != std::string_view::npos) {
        const std::string_view after = std::string_view(Buffer()).substr(ps + 11, 20);
        if (const std::size_t pdf = after.find("PDF-"); pdf != std::string_view::npos) {
            const std::string_view candidate =
                LeadingVersion(std::string_view(Buffer()).substr(ps + 11 + pdf + 4, 10));
            if (IsDecimalText(candidate)) {
                m_version = std::string(candidate);
                accepted = true;
            }
        }
    }
    return accepted;
}

int TPDFDocument::ParseDocument(const std::u16string& password, bool retryFromHeader) {
    if (!ReadHeader()) {
        return kNotReadable;
    }
    if (!ReadCrossReference(retryFromHeader)) {
        return kNotReadable;
    }
    if (m_trailer == nullptr) {
        return kNotReadable;
    }

    int result = kNotReadable;
    TPDFObject* encrypt = m_trailer->GetValue("Encrypt");
    if (As<TPDFIndRef>(encrypt) != nullptr && !m_scanned &&
        As<TPDFDictionary>(m_trailer->GetValue("Encrypt", true)) == nullptr) {
        // The encryption dictionary is not where the cross-reference data says: scan.
        RebuildFromScan(false);
        encrypt = m_trailer->GetValue("Encrypt");
    }
    if (As<TPDFDictionary>(encrypt) != nullptr || As<TPDFIndRef>(encrypt) != nullptr) {
        m_encrypted = true;
        m_security.EncryptionStatus(*m_trailer);
        m_security.OpenWithPassword(u"");
        m_openedWithEmptyPassword = m_security.OpenedAsUser();
        // Only the given password counts.
        result = m_security.OpenWithPassword(password) ? kNotReadable : kPasswordNeeded;
    }
    if (result == kPasswordNeeded) {
        m_noPageTree = true;
        return result;
    }
    // Checked once the password is known, since object streams of an encrypted file can only
    // be read after that.
    if (!m_scanned && !HasPageTreeRoot()) {
        // Readable cross-reference data whose offsets lead nowhere (a file edited by hand or
        // cut and glued): the objects are found by scanning instead.
        RebuildFromScan(false);
    }
    GetCatalog();
    TPDFDictionary* pages = GetPagesRoot();
    if (pages == nullptr) {
        m_noPageTree = true;
        return kNotReadable;
    }
    m_pageTree = std::make_unique<TPDFPageTree>(
        m_store, pages,
        static_cast<std::int32_t>(
            std::min<std::size_t>(m_objects.size(), std::numeric_limits<std::int32_t>::max())));
    NoteLinearization();
    return kLoaded;
}

bool TPDFDocument::ReadCrossReference(bool retryFromHeader) {
    m_entries.clear();
    m_entries.reserve(1000);
    m_trailer = nullptr;
    TPDFXRefReader reader(
        Buffer(),
        [this](std::int64_t number, std::int64_t generation, char type, std::int64_t offset) {
            RecordEntry(number, generation, type, offset);
        },
        [this](const std::string& text) { RecordTrailer(text); },
        [this](std::int64_t offset) { RecordSection(offset); });
    const bool read = reader.ReadSection(reader.FindStartXRef());
    m_entries.shrink_to_fit();
    if (read) {
        ApplyRenumberingCorrection();
        if (DropMisplacedEntries() == 0) {
            BuildObjectIndex();
            return true;
        }
    }
    // An offset that lands anywhere but on its object's header would make some other bytes
    // (often the tail of the previous object) pass for that object, and a page read from
    // there can come out blank. With bytes before the header the offsets most likely count
    // from the header, so that reading is tried before the scan.
    if (retryFromHeader) {
        return false;
    }
    if (!m_scanned) {
        // Entries of a readable chain that do hold their objects stay; the scan finds the
        // others.
        RebuildFromScan(read);
    }
    return true;
}

std::size_t TPDFDocument::DropMisplacedEntries() {
    const std::string_view buffer = Buffer();
    const auto misplaced = [&](const TPDFXRefEntry& entry) {
        // Offset 0 is how some writers list an object they never wrote; it loads as null.
        return entry.InUse && entry.Compressed == 0 && entry.Offset != 0 && entry.Generation >= 0 &&
               !HoldsObjectHeader(buffer, entry.Offset, entry.ObjectNumber, entry.Generation);
    };
    const auto kept = std::remove_if(m_entries.begin(), m_entries.end(), misplaced);
    const auto dropped = static_cast<std::size_t>(std::distance(kept, m_entries.end()));
    m_entries.erase(kept, m_entries.end());
    return dropped;
}

void TPDFDocument::RebuildFromScan(bool keepFileEntries) {
    m_scanned = true;
    TBPLRawAnalyser analyser;
    analyser.Analyse(Buffer());
    // Entries that point into object streams name a container and an index, not an offset,
    // and the scan cannot see such objects: they stay. (A wrong one still loads as null, since
    // the container lists its objects' numbers.) Entries found at their offsets stay when the
    // caller asks for it. The scan supplies every other number.
    std::vector<TPDFXRefEntry> kept;
    std::copy_if(m_entries.begin(), m_entries.end(), std::back_inserter(kept),
                 [&](const TPDFXRefEntry& entry) {
                     return entry.InUse &&
                            (entry.Compressed != 0 || (keepFileEntries && entry.Offset > 0));
                 });
    std::unordered_set<std::int32_t> keptNumbers;
    for (const TPDFXRefEntry& entry : kept) {
        keptNumbers.insert(entry.ObjectNumber);
    }
    m_entries = std::move(kept);
    m_entries.reserve(m_entries.size() + static_cast<std::size_t>(analyser.ObjectCount()));
    for (std::int32_t i = 0; i < analyser.ObjectCount(); ++i) {
        if (keptNumbers.count(analyser.ObjectNumber(i)) != 0) {
            continue;
        }
        TPDFXRefEntry entry;
        entry.ObjectNumber = analyser.ObjectNumber(i);
        entry.Generation = analyser.Generation(i);
        entry.Offset = analyser.Location(i);
        entry.InUse = true;
        m_entries.push_back(entry);
    }
    if (!analyser.TrailerText().empty()) {
        if (auto* trailer = As<TPDFDictionary>(m_store.ParseObject(analyser.TrailerText()))) {
            UseAsTrailer(trailer);
        }
    }
    m_rebuilt = true;
    BuildObjectIndex();
}

void TPDFDocument::ApplyRenumberingCorrection() {
    // A table whose subsection starts one too high: its first in-use entry is numbered 2 but
    // points at "1 0 obj", and /Size counts one entry more than the table holds.
    if (m_entries.empty() || m_trailer == nullptr || m_entries.front().ObjectNumber != 2 ||
        m_entries.front().Compressed != 0) {
        return;
    }
    const std::int64_t offset = m_entries.front().Offset;
    if (m_trailer->GetInteger("Size", -1) != static_cast<std::int64_t>(m_entries.size()) + 1 ||
        offset < 0 ||
        std::string_view(Buffer()).substr(
            std::min<std::size_t>(static_cast<std::size_t>(offset), Buffer().size()), 7) !=
            "1 0 obj") {
        return;
    }
    for (TPDFXRefEntry& entry : m_entries) {
        --entry.ObjectNumber;
    }
}

void TPDFDocument::RecordEntry(std::int64_t number, std::int64_t generation, char type,
                               std::int64_t offset) {
    if (number < 0 || number > std::numeric_limits<std::int32_t>::max()) {
        return;
    }
    const auto objectNumber = static_cast<std::int32_t>(number);
    m_highestNumber = std::max(m_highestNumber, objectNumber);
    if (type != kEntryInUse && type != kEntryCompressed) {
        return;
    }
    if (!m_seenNumbers.TestAndAdd(static_cast<std::uint32_t>(objectNumber))) {
        return;
    }
    TPDFXRefEntry entry;
    entry.ObjectNumber = objectNumber;
    entry.InUse = true;
    const auto clamp32 = [](std::int64_t value) {
        return static_cast<std::int32_t>(
            std::clamp<std::int64_t>(value, std::numeric_limits<std::int32_t>::min(),
                                     std::numeric_limits<std::int32_t>::max()));
    };
    if (type == kEntryInUse) {
        entry.Generation = clamp32(generation);
        entry.Offset = offset;
    } else {
        entry.Compressed = 1;
        entry.ObjectStreamNumber = clamp32(offset);
        entry.IndexInStream = clamp32(generation);
    }
    m_entries.push_back(entry);
}

void TPDFDocument::UseAsTrailer(TPDFDictionary* trailer) {
    // Keys that describe a cross-reference section, not the document.
    for (const char* key : {"Prev", "Type", "W", "Index", "Length", "Filter"}) {
        trailer->Remove(key);
    }
    m_trailer = trailer;
}

void TPDFDocument::RecordTrailer(const std::string& text) {
    if (m_trailer != nullptr) {
        return; // the newest trailer alone counts
    }
    if (auto* trailer = As<TPDFDictionary>(m_store.ParseObject(text))) {
        UseAsTrailer(trailer);
    }
}

void TPDFDocument::RecordSection(std::int64_t offset) {
    if (offset > 0) {
        m_sectionOffsets.push_back(offset);
    } else if (offset < 0) {
        std::replace(m_sectionOffsets.begin(), m_sectionOffsets.end(), -offset, std::int64_t{0});
    }
}

void TPDFDocument::BuildObjectIndex() {
    // Every object's text runs from its offset to the next recorded offset (another object or
    // a cross-reference section). At one offset, entries come before a section (so that a
    // cross-reference stream's own entry gets no text) and lower numbers first.
    struct Line {
        std::int64_t Key;
        bool Section;
        std::int32_t Number;
        std::size_t Entry;
    };
    std::vector<Line> lines;
    lines.reserve(m_sectionOffsets.size() + m_entries.size());
    for (const std::int64_t offset : m_sectionOffsets) {
        lines.push_back({std::max<std::int64_t>(offset, 0), true, 0, 0});
    }
    for (std::size_t i = 0; i < m_entries.size(); ++i) {
        if (m_entries[i].InUse) {
            lines.push_back({std::max<std::int64_t>(m_entries[i].Offset, 0), false,
                             m_entries[i].ObjectNumber, i});
        }
    }
    std::sort(lines.begin(), lines.end(), [](const Line& a, const Line& b) {
        if (a.Key != b.Key) {
            return a.Key < b.Key;
        }
        if (a.Section != b.Section) {
            return !a.Section;
        }
        return a.Number < b.Number;
    });

    m_objects.clear();
    m_objects.reserve(m_entries.size());
    const auto fileLength = static_cast<std::int64_t>(Buffer().size());
    // Entries that share an offset all get the text up to the next offset: the header check
    // then keeps the object whose number the text carries. (Giving all but one an empty text
    // would lose the object whenever the wrong one came last.) Runs of one offset are handled
    // together, so that thousands of compressed entries (all at offset 0) stay linear.
    std::size_t i = 0;
    while (i < lines.size()) {
        if (lines[i].Section) {
            ++i;
            continue;
        }
        std::size_t runEnd = i;
        while (runEnd < lines.size() && lines[runEnd].Key == lines[i].Key &&
               !lines[runEnd].Section) {
            ++runEnd;
        }
        const std::int64_t end = runEnd < lines.size() ? lines[runEnd].Key : fileLength;
        for (; i < runEnd; ++i) {
            const TPDFXRefEntry& entry = m_entries[lines[i].Entry];
            // Object 0 heads the free list: a "0 0 obj" in a damaged file is no object (its
            // references read as null, as in other readers), since no writer can write it back.
            if (entry.Generation < 0 || entry.ObjectNumber <= 0) {
                continue;
            }
            auto record = std::make_unique<TPDFIndObj>();
            record->Document = this;
            record->ObjectNumber = entry.ObjectNumber;
            record->Generation = entry.Generation;
            record->Compressed = entry.Compressed != 0;
            record->ObjectStreamNumber = entry.ObjectStreamNumber;
            record->IndexInStream = entry.IndexInStream;
            record->TextStart = entry.Offset;
            record->TextLength = std::max<std::int64_t>(end - entry.Offset, 0);
            m_objects.push_back(std::move(record));
        }
    }
    SortNumberIndex();
}

void TPDFDocument::SortNumberIndex() {
    m_numberIndex.clear();
    m_numberIndex.reserve(m_objects.size());
    for (std::size_t i = 0; i < m_objects.size(); ++i) {
        m_numberIndex.emplace_back(m_objects[i]->ObjectNumber, i);
    }
    // Among records of one number, the copy met last in the file comes first and so wins:
    // in a damaged file with incremental updates that is the newest one.
    std::sort(m_numberIndex.begin(), m_numberIndex.end(), [this](const auto& a, const auto& b) {
        if (a.first != b.first) {
            return a.first < b.first;
        }
        return m_objects[a.second]->TextStart > m_objects[b.second]->TextStart;
    });
}

TPDFIndObj* TPDFDocument::FindObject(std::int32_t number) const {
    const auto found = std::lower_bound(m_numberIndex.begin(), m_numberIndex.end(), number,
                                        [](const std::pair<std::int32_t, std::size_t>& item,
                                           std::int32_t value) { return item.first < value; });
    if (found == m_numberIndex.end() || found->first != number) {
        return nullptr;
    }
    return m_objects[found->second].get();
}

std::size_t TPDFDocument::MaxDecodedBytes() const {
    // Flate expands at most about 1032:1, so no honest object stream of this file decodes
    // to more; runs of "null" in real files come close to that ratio. The general
    // per-stream limit still caps large files.
    constexpr std::size_t kFlateMaxRatio = 1032;
    return std::min<std::size_t>(kDefaultMaxDecodedBytes,
                                 (std::size_t{64} << 20) + kFlateMaxRatio * Buffer().size());
}

std::string_view TPDFDocument::FileObjectText(const TPDFIndObj& record) const {
    if (record.TextStart <= 0 || record.TextStart >= static_cast<std::int64_t>(Buffer().size())) {
        return {};
    }
    return std::string_view(Buffer()).substr(
        static_cast<std::size_t>(record.TextStart),
        static_cast<std::size_t>(std::max<std::int64_t>(record.TextLength, 0)));
}

void TPDFDocument::GetObjectText(TPDFIndObj& record, std::string& text) {
    text.clear();
    if (!record.Compressed) {
        text = FileObjectText(record);
        return;
    }
    if (!ObjectStreamText(record, text)) {
        text = std::to_string(record.ObjectNumber) + " " + std::to_string(record.Generation) +
               " obj\rnull\rendobj";
    }
}

bool TPDFDocument::ObjectStreamText(TPDFIndObj& record, std::string& text) {
    TPDFIndObj* container = FindObject(record.ObjectStreamNumber);
    if (container == nullptr || container == &record) {
        return false;
    }
    auto* stream = As<TPDFStream>(GetObject(*container));
    if (stream == nullptr || stream->Dictionary()->GetTypeName() != "ObjStm" ||
        (m_encrypted && !container->Decrypted)) {
        return false;
    }
    TPDFObjectStream* cache = stream->Linked();
    if (cache == nullptr) {
        auto made = std::make_unique<TPDFObjectStream>();
        made->First = stream->Dictionary()->GetInteger("First", 0);
        made->N = stream->Dictionary()->GetInteger("N", 0);
        TPDFDecodeContext context;
        context.MaxOutput = MaxDecodedBytes();
        made->DecodedData = stream->Decode(&context);
        const std::size_t first = std::min<std::size_t>(
            static_cast<std::size_t>(std::max(made->First, 0)), made->DecodedData.size());
        made->OffsetArray =
            As<TPDFArray>(m_store.ParseObject("[ " + made->DecodedData.substr(0, first) + " ]"));
        cache = made.get();
        stream->SetLinked(std::move(made));
    }
    const std::int64_t n = cache->N;
    const std::int64_t index = record.IndexInStream;
    const TPDFArray* offsets = cache->OffsetArray;
    if (cache->First <= 0 || n <= 0 || index < 0 || index >= n || offsets == nullptr ||
        offsets->Count() < 2 * n) {
        return false;
    }
    const auto* number = As<TPDFNumeric>(offsets->Item(static_cast<std::int32_t>(2 * index)));
    if (number == nullptr || number->Value != record.ObjectNumber) {
        return false;
    }
    const auto offsetOf = [&](std::int64_t item) -> std::int64_t {
        const auto* value = As<TPDFNumeric>(offsets->Item(static_cast<std::int32_t>(item)));
        return value != nullptr ? RoundToInt32(value->Value) : 0;
    };
    const auto size = static_cast<std::int64_t>(cache->DecodedData.size());
    const std::int64_t start =
        std::clamp<std::int64_t>(cache->First + offsetOf(2 * index + 1), 0, size);
    const std::int64_t end =
        index + 1 < n
            ? std::clamp<std::int64_t>(cache->First + offsetOf(2 * index + 3), start, size)
            : size;
    text = std::to_string(record.ObjectNumber) + " " + std::to_string(record.Generation) + " obj\r";
    text.append(cache->DecodedData, static_cast<std::size_t>(start),
                static_cast<std::size_t>(end - start));
    return true;
}

TPDFObject* TPDFDocument::GetObject(TPDFIndObj& record) {
    if (!record.Loaded) {
        // Before the password has opened an encrypted file, an object stream cannot be
        // decrypted; its objects stay unloaded until then.
        const bool waitForKey = record.Compressed && m_encrypted && !m_security.KeyUsable();
        if (record.Loading || m_loadDepth >= kMaxLoadDepth || waitForKey) {
            return m_store.NewNull();
        }
        TLoadDepthGuard depth(m_loadDepth);
        record.Loading = true;
        try {
            if (record.Compressed) {
                std::string text;
                GetObjectText(record, text);
                ParseIndirectObject(m_store, record, text);
            } else {
                ParseIndirectObject(m_store, record, FileObjectText(record), m_buffer);
            }
        } catch (...) {
            record.Loading = false;
            throw;
        }
        record.Loading = false;
    }
    if (!record.Decrypted) {
        m_security.DecryptObject(record);
    }
    if (record.Object == nullptr) {
        record.Object = m_store.NewNull();
    }
    return record.Object;
}

TPDFDictionary* TPDFDocument::GetCatalog() {
    if (m_trailer == nullptr) {
        m_trailer = m_store.NewDictionary();
    }
    if (auto* catalog = As<TPDFDictionary>(m_trailer->GetValue("Root", true))) {
        return catalog;
    }
    TPDFDictionary* catalog = m_store.NewDictionary();
    const TPDFIndObj* record = NewIndirectObject(catalog);
    m_trailer->SetValue("Root", m_store.NewIndRef(record->ObjectNumber, record->Generation));
    return catalog;
}

bool TPDFDocument::HasPageTreeRoot() {
    // Looks without GetCatalog's repair, which would replace /Root.
    const auto* catalog = As<TPDFDictionary>(m_trailer->GetValue("Root", true));
    return catalog != nullptr && As<TPDFDictionary>(catalog->GetValue("Pages", true)) != nullptr;
}

TPDFDictionary* TPDFDocument::GetPagesRoot() {
    return As<TPDFDictionary>(GetCatalog()->GetValue("Pages", true));
}

TPDFIndObj* TPDFDocument::NewIndirectObject(TPDFObject* object) {
    if (object->IsIndirect) {
        if (TPDFIndObj* existing = FindObject(object->ObjectNumber);
            existing != nullptr && existing->Object == object) {
            return existing;
        }
    }
    if (m_trailer == nullptr) {
        m_trailer = m_store.NewDictionary();
    }
    if (m_trailer->GetValue("Size") == nullptr) {
        m_trailer->SetValue("Size", m_store.NewNumeric(1));
    }
    std::int32_t highest = m_numberIndex.empty() ? 0 : m_numberIndex.back().first;
    // A damaged file may refer to objects it lacks (often those cut off its end); their
    // numbers stay free of new objects. A reference far beyond any real number is left out:
    // numbering from it would overflow, and new objects never reach it.
    constexpr std::int32_t kMaxObjectNumber = 8388607;
    if (const std::int32_t referenced = m_store.HighestReferencedNumber();
        referenced > highest && referenced < kMaxObjectNumber) {
        highest = referenced;
    }
    const std::int32_t number = highest + 1;
    auto record = std::make_unique<TPDFIndObj>();
    record->Document = this;
    record->ObjectNumber = number;
    record->Loaded = true;
    record->Decrypted = true;
    record->Object = object;
    object->IsIndirect = true;
    object->ObjectNumber = number;
    object->Generation = 0;
    m_objects.push_back(std::move(record));
    // The new number is above every other, so the index stays sorted.
    m_numberIndex.emplace_back(number, m_objects.size() - 1);
    m_highestNumber = number + 1;
    if (auto* size = As<TPDFNumeric>(m_trailer->GetValue("Size"))) {
        size->Value = number + 1;
    } else {
        m_trailer->SetValue("Size", m_store.NewNumeric(number + 1));
    }
    return m_objects.back().get();
}

void TPDFDocument::NoteLinearization() {
    m_linearized = false;
    const std::string_view head = std::string_view(Buffer()).substr(0, kHeaderWindow);
    if (head.find("/Linearized") == std::string_view::npos) {
        return;
    }
    const std::size_t keyword = head.find(" obj");
    if (keyword == std::string_view::npos) {
        return;
    }
    // "n g obj": the two digit runs before the keyword.
    std::size_t i = keyword;
    const auto digitRunBefore = [&]() -> std::string_view {
        while (i > 0 && !IsDigit(head[i - 1])) {
            --i;
        }
        const std::size_t end = i;
        while (i > 0 && IsDigit(head[i - 1])) {
            --i;
        }
        return head.substr(i, end - i);
    };
    digitRunBefore(); // generation
    const std::string_view numberText = digitRunBefore();
    std::int32_t number = 0;
    if (numberText.empty() || numberText.size() > 9) {
        return;
    }
    for (const char c : numberText) {
        number = number * 10 + (c - '0');
    }
    TPDFIndObj* record = FindObject(number);
    if (record == nullptr) {
        return;
    }
    if (auto* parameters = As<TPDFDictionary>(GetObject(*record));
        parameters != nullptr && parameters->IndexOf("Linearized") >= 0) {
        m_linearized = true;
        parameters->RemoveAll();
    }
}

} // namespace pdfcore
