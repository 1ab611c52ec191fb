/*
 * Reads the cross-reference sections of a PDF held in memory and reports them through callbacks:
 * each entry, each section's trailer text, and the start or withdrawal of each section.
 * FindStartXRef yields the offset after the last startxref. ReadSection follows the /Prev chain
 * from that offset, and each section is read as a classic table or as a cross-reference stream,
 * chosen by probing the bytes at its offset. One visited set, shared by every chain including
 * /XRefStm detours, stops loops. Every read goes through ReadWindow, which clamps to the source,
 * so offsets taken from the file may point anywhere.
 */
#include "xref_reader.h"

#include "parser.h"
#include "string_list.h"
#include "structure.h"
#include "write/filter_output.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <vector>

namespace pdfcore {

namespace {

constexpr std::int64_t kNotFound = -1;

// A miss is reported as -1 in int64, so results can be added to file offsets directly.
std::int64_t Find(std::string_view text, std::string_view word, std::size_t from = 0) {
    const std::size_t at = text.find(word, from);
    return at == std::string_view::npos ? kNotFound : static_cast<std::int64_t>(at);
}

// A whole (trimmed) text as a 64-bit decimal; `fallback` when it is not one.
std::int64_t ToInt64(std::string_view text, std::int64_t fallback) {
    // The trimmed text must parse entirely: " 12 " gives 12, while "12a", "+12" and "" give the
    // fallback.
    text = TrimBlanks(text);
    std::int64_t value = 0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || result.ec != std::errc() || result.ptr != text.data() + text.size()) {
        return fallback;
    }
    return value;
}

std::int64_t NumberOr(const TPDFObject* object, std::int64_t fallback) {
    if (const auto* number = As<TPDFNumeric>(object)) {
        // Rounds to the nearest whole number. Values beyond ±9e18 would overflow the int64 cast,
        // so they give the fallback.
        const double rounded = std::nearbyint(number->Value);
        if (rounded > -9.0e18 && rounded < 9.0e18) {
            return static_cast<std::int64_t>(rounded);
        }
    }
    return fallback;
}

// PDF white-space other than CR and LF, used to skip padding between "stream" and its line end.
bool IsBlankNoLineEnd(char c) {
    return c == '\0' || c == '\t' || c == '\f' || c == ' ';
}

// Reads an unsigned big-endian field of `width` bytes at `pos`; only the low 32 bits are kept,
// and widths above 8 read nothing.
std::uint32_t ReadField(std::string_view data, std::size_t& pos, std::int64_t width) {
    // Invalid widths consume no bytes, matching ReadStream's count of bytes per entry. The caller
    // checks that all of an entry's bytes exist. Example: bytes 01 02 with width 2 give 258.
    if (width <= 0 || width > 8) {
        return 0;
    }
    std::uint64_t value = 0;
    for (std::int64_t i = 0; i < width; ++i) {
        value = (value << 8) | static_cast<unsigned char>(data[pos++]);
    }
    return static_cast<std::uint32_t>(value);
}

} // namespace

TPDFXRefReader::TPDFXRefReader(std::string_view source, EntryCallback onEntry,
                               TrailerCallback onTrailer, SectionCallback onSection)
    : m_source(source), m_onEntry(std::move(onEntry)), m_onTrailer(std::move(onTrailer)),
      m_onSection(std::move(onSection)) {}

std::string_view TPDFXRefReader::ReadWindow(std::int64_t count, std::int64_t offset) const {
    const auto size = static_cast<std::int64_t>(m_source.size());
    // A negative offset starts at 0 without shortening count, and count is cut to the bytes left:
    // in a 100-byte source, ReadWindow(40, 90) gives 10 bytes.
    offset = std::max<std::int64_t>(offset, 0);
    if (count <= 0 || offset >= size) {
        return {};
    }
    count = std::min(count, size - offset);
    return m_source.substr(static_cast<std::size_t>(offset), static_cast<std::size_t>(count));
}

std::size_t TPDFXRefReader::MaxDecodedBytes() const {
    // 1 MiB plus 32 bytes per source byte: a 10,000-byte file allows 1,368,576 decoded bytes.
    return (std::size_t{1} << 20) + 32 * m_source.size();
}

std::int64_t TPDFXRefReader::FindStartXRef() const {
    const std::string_view tail = ReadWindow(10, static_cast<std::int64_t>(m_source.size()) - 10);
    std::size_t endMarker = std::string_view::npos;
    // Only the last 10 bytes are checked for a cut "%%E". Otherwise the last "%%EOF" anywhere is
    // used, which tolerates bytes after the marker.
    if (const std::size_t cut = tail.rfind("%%E");
        cut != std::string_view::npos && tail.substr(cut, 5) != "%%EOF") {
        // A file cut short in its last line: "%%E" without "OF".
        endMarker = m_source.size() - tail.size() + cut;
    } else {
        endMarker = m_source.rfind("%%EOF");
    }
    if (endMarker == std::string_view::npos) {
        return 0;
    }
    // The last "startxref" before the marker. When either one is missing, the result is 0.
    const std::size_t keyword = m_source.substr(0, endMarker).rfind("startxref");
    if (keyword == std::string_view::npos) {
        return 0;
    }
    const std::size_t from = keyword + 9;
    TBrisPDFStringList lines;
    lines.SetText(m_source.substr(from, endMarker - from));
    std::int64_t result = 0;
    // Each line's '%' comment is cut off and the last non-blank line decides, so the value may sit
    // on the keyword's own line or on a later one. A non-number gives 0.
    for (std::int32_t i = 0; i < lines.Count(); ++i) {
        const std::string text = lines.Strings(i);
        std::string_view line = TrimBlanks(text);
        line = TrimBlanks(line.substr(0, line.find('%')));
        // A blank line (for example before "%%EOF") carries no offset.
        if (!line.empty()) {
            result = ToInt64(line, 0);
        }
    }
    return result;
}

bool TPDFXRefReader::ReadSection(std::int64_t offset) {
    return ReadOneChain(offset);
}

bool TPDFXRefReader::ReadOneChain(std::int64_t offset) {
    // The /Prev chain is followed in a loop, not by recursion, so that a long chain of
    // incremental updates cannot exhaust the stack.
    std::vector<std::int64_t> chain;
    for (;;) {
        // The visited set outlives this call and covers /XRefStm chains too, so each offset is
        // read at most once per reader.
        if (!m_visited.insert(offset).second) {
            // A /Prev (or /XRefStm) that leads back to a section already read.
            break;
        }
        chain.push_back(offset);
        m_onSection(offset);
        std::int64_t prev = 0;
        const TSectionResult result = ReadSectionAt(offset, prev);
        if (result == TSectionResult::Done) {
            return true;
        }
        if (result == TSectionResult::Failed) {
            break;
        }
        offset = prev;
    }
    // A failure, or a loop back to a visited section, withdraws the whole chain: every offset read
    // is reported again, negated, newest first.
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        m_onSection(-*it);
    }
    return false;
}

TPDFXRefReader::TSectionResult TPDFXRefReader::ReadSectionAt(std::int64_t offset,
                                                             std::int64_t& prev) {
    // The probe starts 10 bytes early, clamped at 0 exactly as ReadWindow clamps it. Adding
    // windowStart therefore turns probe positions back into file offsets.
    const std::int64_t windowStart = std::max<std::int64_t>(offset - 10, 0);
    const std::string_view probe = ReadWindow(40, offset - 10);
    const std::int64_t txref = Find(probe, "txref");
    std::int64_t xref = Find(probe, "xref");
    const std::int64_t obj = Find(probe, " obj");
    // An "xref" right after 't' is the tail of "startxref" and counts as no "xref", even when a
    // real one follows later in the probe.
    if (xref != kNotFound && txref != kNotFound && xref == txref + 1) {
        xref = kNotFound; // the tail of "startxref"
    }
    // The keyword found first decides. "xref" gives a classic table read from just after the word;
    // " obj" gives a stream read from just after the object header. An "xref" after " obj" fails.
    if (xref != kNotFound && (obj == kNotFound || xref < obj)) {
        return ReadClassic(windowStart + xref + 4, prev);
    }
    if (xref == kNotFound && obj != kNotFound) {
        return ReadStream(windowStart + obj + 4, prev);
    }
    return TSectionResult::Failed;
}

TPDFXRefReader::TSectionResult TPDFXRefReader::ReadClassic(std::int64_t p, std::int64_t& prev) {
    for (;;) {
        const std::string_view header = ReadWindow(20, p);
        // A '%' in the first three bytes (as in "%%EOF"), or "trailer" within the next 20 bytes,
        // ends the subsections.
        if (header.substr(0, 3).find('%') != std::string_view::npos ||
            header.find("trailer") != std::string_view::npos) {
            break;
        }
        std::size_t i = 0;
        // Skips any non-digits, then returns the next run of digits: a header "0 6\n" yields 0,
        // then 6.
        const auto digitRun = [&] {
            while (i < header.size() && !IsDigit(header[i])) {
                ++i;
            }
            const std::size_t start = i;
            while (i < header.size() && IsDigit(header[i])) {
                ++i;
            }
            return header.substr(start, i - start);
        };
        const std::int64_t first = ToInt64(digitRun(), -1);
        const std::int64_t count = ToInt64(digitRun(), -1);
        while (i < header.size() && !IsDigit(header[i])) {
            ++i;
        }
        if (first < 0 || count <= 0) {
            break;
        }
        p += static_cast<std::int64_t>(i);
        const auto size = static_cast<std::int64_t>(m_source.size());
        // A huge count is capped by how many 18-byte entries the file could hold. Example: count
        // 1,000,000 in a 9,000-byte file reads at most 501 entries of 20 bytes.
        const std::string_view entries = ReadWindow(std::min(count, size / 18 + 1) * 20, p);
        std::size_t q = 0;
        std::int64_t number = first;
        for (std::int64_t e = 0; e < count && q + 18 <= entries.size(); ++e) {
            // Fixed layout: ten offset digits at q, five generation digits at q+11, and the type
            // character at q+17. Malformed digits read as 0.
            const std::int64_t offset = ToInt64(entries.substr(q, 10), 0);
            const std::int64_t generation = ToInt64(entries.substr(q + 11, 5), 0);
            m_onEntry(number, generation, entries[q + 17], offset);
            q += 18;
            // Any CR, LF or space after the 18 bytes is skipped, so entries ending in one or two
            // line-end bytes both stay aligned.
            while (q < entries.size() &&
                   (entries[q] == '\r' || entries[q] == '\n' || entries[q] == ' ')) {
                ++q;
            }
            ++number;
        }
        p += static_cast<std::int64_t>(q);
        // No entry consumed means no progress, so the loop stops rather than reread the same
        // header.
        if (q == 0) {
            break;
        }
    }

    // The reader stops at the end of the file when "trailer" never comes.
    const std::int64_t keyword =
        Find(m_source, "trailer", static_cast<std::size_t>(std::max<std::int64_t>(p, 0)));
    if (keyword == kNotFound) {
        return TSectionResult::Failed;
    }
    // The dictionary must open and close within 2048 bytes after the keyword, or the section
    // fails.
    const std::string_view rest = ReadWindow(2048, keyword).substr(7);
    if (rest.find("<<") == std::string_view::npos || rest.find(">>") == std::string_view::npos) {
        return TSectionResult::Failed;
    }
    TPDFStructure scratch;
    const auto* trailer = As<TPDFDictionary>(scratch.ParseObject(rest));
    if (trailer == nullptr) {
        return TSectionResult::Failed;
    }
    m_onTrailer(trailer->PDFText());
    if (const TPDFObject* xrefStm = trailer->GetValue("XRefStm"); As<TPDFNumeric>(xrefStm)) {
        // A hybrid file. The stream's own chain is read right here, so its entries and trailer
        // reach the callbacks after this table's.
        Hybrid = true;
        const std::int64_t streamOffset = NumberOr(xrefStm, 0);
        if (m_visited.count(streamOffset) == 0) {
            ReadOneChain(streamOffset); // a failed /XRefStm read does not fail the section
        }
    }
    if (const TPDFObject* prevValue = trailer->GetValue("Prev"); As<TPDFNumeric>(prevValue)) {
        // Any numeric /Prev, even 0, continues the chain at that offset. Without one, the chain is
        // complete.
        prev = NumberOr(prevValue, 0);
        return TSectionResult::Continue;
    }
    return TSectionResult::Done;
}

TPDFXRefReader::TSectionResult TPDFXRefReader::ReadStream(std::int64_t p, std::int64_t& prev) {
    // The window must reach past the dictionary: up to "stream" after a complete /Index
    // array, else to the end of the file. It grows in steps of 20480 bytes.
    const std::string_view rest = ReadWindow(static_cast<std::int64_t>(m_source.size()), p);
    std::size_t needed = rest.size();
    // Example: if "stream" ends 1,000 bytes into the rest, the window is 20,480 bytes, or the
    // whole rest when that is shorter.
    if (const std::int64_t open = Find(rest, "<<"); open != kNotFound) {
        if (const std::int64_t index = Find(rest, "/Index", static_cast<std::size_t>(open));
            index != kNotFound) {
            const std::int64_t left = Find(rest, "[", static_cast<std::size_t>(index));
            const std::int64_t right =
                left == kNotFound ? kNotFound : Find(rest, "]", static_cast<std::size_t>(left));
            const std::int64_t keyword =
                right == kNotFound ? kNotFound
                                   : Find(rest, "stream", static_cast<std::size_t>(right));
            if (keyword != kNotFound) {
                const std::size_t end = static_cast<std::size_t>(keyword) + 6;
                needed = std::min(rest.size(), (end + 20479) / 20480 * 20480);
            }
        }
    }
    const std::string_view window = rest.substr(0, needed);

    TPDFStructure scratch;
    std::size_t consumed = 0;
    auto* dictionary = As<TPDFDictionary>(scratch.ParseObjectCounted(window, consumed));
    if (dictionary == nullptr) {
        return TSectionResult::Failed;
    }
    const auto* type = As<TPDFName>(dictionary->GetValue("Type"));
    const TPDFObject* sizeValue = dictionary->GetValue("Size");
    // Only a dictionary with /Type /XRef and a numeric /Size is taken as a cross-reference stream.
    if (type == nullptr || type->Value != "XRef" || As<TPDFNumeric>(sizeValue) == nullptr) {
        return TSectionResult::Failed;
    }

    std::vector<std::pair<std::int64_t, std::int64_t>> subsections;
    if (const auto* index = As<TPDFArray>(dictionary->GetValue("Index"))) {
        // /Index pairs give (first number, count), and an odd last item is ignored. Without
        // /Index, one subsection covers 0 to /Size − 1.
        for (std::int32_t i = 0; i + 1 < index->Count(); i += 2) {
            subsections.emplace_back(NumberOr(index->Item(i), 0), NumberOr(index->Item(i + 1), 0));
        }
    } else {
        subsections.emplace_back(0, NumberOr(sizeValue, 0));
    }
    const std::int64_t prevOffset = NumberOr(dictionary->GetValue("Prev"), 0);
    std::int64_t widths[3] = {0, 0, 0};
    bool haveWidths = false;
    // Only the first three /W items are used. With fewer than three, no entries are read, but the
    // trailer is still reported.
    if (const auto* w = As<TPDFArray>(dictionary->GetValue("W")); w != nullptr && w->Count() > 2) {
        haveWidths = true;
        for (std::int32_t i = 0; i < 3; ++i) {
            widths[i] = NumberOr(w->Item(i), 0);
        }
    }

    // The data follows "stream" after the last ">>" that precedes it.
    std::string_view after = window.substr(consumed);
    // Stops when "stream" precedes the next ">>", or when no ">>" remains.
    for (;;) {
        const std::size_t close = after.find(">>");
        const std::size_t keyword = after.find("stream");
        if (close == std::string_view::npos ||
            (keyword != std::string_view::npos && keyword < close)) {
            break;
        }
        if (keyword == std::string_view::npos) {
            return TSectionResult::Failed; // ">>" and never "stream": the section is unreadable
        }
        after = after.substr(close + 2);
    }
    std::string data;
    if (const std::size_t keyword = after.find("stream"); keyword != std::string_view::npos) {
        std::size_t s = keyword + 6;
        while (s < after.size() && IsBlankNoLineEnd(after[s])) {
            ++s;
        }
        bool lineEnd = false;
        // "stream" must be followed by CR, CRLF or LF. Without a line end, or without a numeric
        // /Length, no data is read and no entries follow.
        if (s < after.size() && after[s] == '\r') {
            ++s;
            lineEnd = true;
            if (s < after.size() && after[s] == '\n') {
                ++s;
            }
        } else if (s < after.size() && after[s] == '\n') {
            ++s;
            lineEnd = true;
        }
        const TPDFObject* length = dictionary->GetValue("Length");
        if (lineEnd && As<TPDFNumeric>(length) != nullptr) {
            const std::int64_t start =
                p + static_cast<std::int64_t>(window.size() - after.size() + s);
            data = std::string(ReadWindow(NumberOr(length, 0), start));
        }
    }
    std::string decoded;
    if (!data.empty()) {
        TPDFStream* stream = scratch.NewStream(data, false);
        stream->ReplaceDictionary(dictionary);
        TPDFDecodeContext context;
        context.MaxOutput = MaxDecodedBytes();
        decoded = stream->Decode(&context);
    }

    std::int64_t fieldBytes = 0;
    // Only widths 1 to 8 take bytes, as ReadField reads nothing for others: W [1 2 1] gives 4
    // bytes per entry.
    for (const std::int64_t width : widths) {
        if (width > 0 && width <= 8) {
            fieldBytes += width;
        }
    }
    // Entries of zero bytes would let /Index name billions of objects from no data at all.
    if (haveWidths && fieldBytes > 0) {
        std::size_t pos = 0;
        bool more = true;
        for (const auto& [first, count] : subsections) {
            for (std::int64_t k = 0; more && k < count; ++k) {
                // Once the data runs short, the remaining entries of every subsection are dropped.
                if (pos + static_cast<std::size_t>(fieldBytes) > decoded.size()) {
                    more = false;
                    break;
                }
                const std::uint32_t f1 = ReadField(decoded, pos, widths[0]);
                const std::uint32_t f2 = ReadField(decoded, pos, widths[1]);
                const std::uint32_t f3 = ReadField(decoded, pos, widths[2]);
                // A first width of 0 makes every entry type 1, as the PDF format defines.
                const std::uint32_t entryType = widths[0] == 0 ? 1 : f1;
                const std::int64_t number = first + k;
                switch (entryType) {
                case 0:
                    // Fields keep only their low 32 bits. Type 0 passes the next free number in
                    // the offset place. Type 2 passes the containing stream's number as the offset
                    // and its index within that stream as the generation.
                    m_onEntry(number, f3, kEntryFree, f2);
                    break;
                case 1:
                    m_onEntry(number, f3, kEntryInUse, f2);
                    break;
                case 2:
                    m_onEntry(number, f3, kEntryCompressed, f2);
                    break;
                default:
                    m_onEntry(number, 0, kEntryUnknown, 0);
                    break;
                }
            }
        }
    }

    m_onTrailer(dictionary->PDFText());
    // Unlike the classic table, a /Prev below 1 (or none) ends the chain.
    if (prevOffset < 1) {
        return TSectionResult::Done;
    }
    prev = prevOffset;
    return TSectionResult::Continue;
}

} // namespace pdfcore
