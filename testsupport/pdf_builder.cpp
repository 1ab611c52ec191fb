/*
 * Builds PDF byte strings for tests by appending objects, streams and raw bytes to one growing
 * text, recording each object's offset as it is written. Each EndSection, and Build, which ends a
 * final section, writes a cross-reference section for only the objects written since the previous
 * section. That section is a classic table or a stream, and it links to the section before it
 * through /Prev. XrefOptions and StreamOptions can skew offsets, lengths and startxref, make /Prev
 * point to its own section, or drop %%EOF. The free functions compose PdfBuilder into ready-made
 * page, filler and structure-tree documents.
 */
#include "testsupport/pdf_builder.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>

namespace testsupport {

// Formats one cross-reference table row as a zero-padded 10-digit offset, a 5-digit generation and
// the type letter, followed by `end` as given; XrefEntry(1234, 0, 'n', " \n") yields "0000001234
// 00000 n \n".
std::string XrefEntry(std::int64_t offset, int generation, char type, const std::string& end) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%010lld %05d %c", static_cast<long long>(offset),
                  generation, type);
    return std::string(buffer) + end;
}

PdfBuilder& PdfBuilder::Header(const std::string& line) {
    m_header = line;
    return *this;
}

// The header is prepended on the first write. Each writer here calls this before recording an
// offset, so at that point the text is still empty and no recorded offset moves. Header must
// therefore be set before the first Raw, Object, Stream or EndSection, because a later call has no
// effect. An empty header writes nothing, not even the comment line.
void PdfBuilder::EnsureHeader() {
    if (!m_headerWritten) {
        m_headerWritten = true;
        if (!m_header.empty()) {
            m_text = m_header + "\n%\xE2\xE3\xCF\xD3\n" + m_text;
        }
    }
}

// Raw bytes get no cross-reference entry; objects written after them are recorded at their true,
// later offsets.
PdfBuilder& PdfBuilder::Raw(const std::string& bytes) {
    EnsureHeader();
    m_text += bytes;
    return *this;
}

// Records the object at the current end of text in two places: the current section's map, together
// with its generation, which EndSection clears; and m_allOffsets, which OffsetOf reads. Writing
// the same number again replaces both entries with the newer offset. m_highest only grows, so
// /Size in later sections still counts earlier objects.
PdfBuilder& PdfBuilder::Object(int number, const std::string& body, int generation) {
    EnsureHeader();
    const auto offset = static_cast<std::int64_t>(m_text.size());
    m_sectionObjects[number] = {offset, generation};
    m_allOffsets[number] = offset;
    m_highest = std::max(m_highest, number);
    m_text +=
        std::to_string(number) + " " + std::to_string(generation) + " obj\n" + body + "\nendobj\n";
    return *this;
}

// /Length counts only `data`, not afterKeyword or beforeEnd, so 3 bytes of data with lengthDelta
// -1 give /Length 2. An indirect length object takes precedence over omitLength and lengthDelta;
// it is written right after the stream and holds the true size.
PdfBuilder& PdfBuilder::Stream(int number, const std::string& dictionaryEntries,
                               const std::string& data, const StreamOptions& options) {
    std::string length;
    if (options.indirectLengthObject > 0) {
        length = " /Length " + std::to_string(options.indirectLengthObject) + " 0 R";
    } else if (!options.omitLength) {
        length =
            " /Length " + std::to_string(static_cast<long long>(data.size()) + options.lengthDelta);
    }
    Object(number, "<< " + dictionaryEntries + length + " >>\nstream" + options.afterKeyword +
                       data + options.beforeEnd + "endstream");
    if (options.indirectLengthObject > 0) {
        Object(options.indirectLengthObject, std::to_string(data.size()));
    }
    return *this;
}

// Stored, not written: each following section's trailer or xref stream dictionary repeats these
// entries.
PdfBuilder& PdfBuilder::Trailer(const std::string& entries) {
    m_trailer = entries;
    return *this;
}

PdfBuilder& PdfBuilder::EndSection(const XrefOptions& options) {
    EnsureHeader();
    // The section starts at the current end of text; that position becomes the startxref value and
    // the next section's /Prev.
    const auto xrefOffset = static_cast<std::int64_t>(m_text.size());
    std::string prev;
    // A /Prev equal to the section's own offset makes the chain loop; otherwise /Prev points at
    // the last ended section, if there is one.
    if (options.prevPointsToSelf) {
        prev = " /Prev " + std::to_string(xrefOffset);
    } else if (m_lastXref >= 0) {
        prev = " /Prev " + std::to_string(m_lastXref);
    }

    if (options.stream) {
        // Without a chosen number the stream object takes the next number after all objects so
        // far, and its own row lists it as in use at xrefOffset.
        const int self =
            options.streamObjectNumber > 0 ? options.streamObjectNumber : m_highest + 1;
        m_highest = std::max(m_highest, self);
        const int size = m_highest + 1;
        m_sectionObjects[self] = {xrefOffset, 0};
        // Fields /W [1 4 2]: type, offset, generation; one subsection from 0.
        std::string rows;
        // Each row is 7 bytes: the type, a big-endian 32-bit offset and a 16-bit generation.
        // Numbers not written in this section, including ones from earlier sections, get type 0,
        // and a free row 0 gets generation 0xFFFF. With no offsetShift, an object at 0x1234 with
        // generation 0 becomes 01 00 00 12 34 00 00.
        for (int n = 0; n < size; ++n) {
            const auto it = m_sectionObjects.find(n);
            std::int64_t offset = 0;
            int type = 0;
            int gen = n == 0 ? 0xFFFF : 0;
            if (it != m_sectionObjects.end()) {
                type = 1;
                offset = it->second.first + options.offsetShift;
                gen = it->second.second;
            }
            rows += static_cast<char>(type);
            // Only the low 32 bits of the offset fit the 4-byte field.
            for (int shift = 24; shift >= 0; shift -= 8) {
                rows += static_cast<char>((offset >> shift) & 0xFF);
            }
            rows += static_cast<char>((gen >> 8) & 0xFF);
            rows += static_cast<char>(gen & 0xFF);
        }
        // /Length is 7 * size. trailerExtra follows the stored trailer entries and /Prev, so its
        // keys come last in the dictionary.
        m_text += std::to_string(self) + " 0 obj\n<< /Type /XRef /Size " + std::to_string(size) +
                  " /W [1 4 2] " + m_trailer + prev + " " + options.trailerExtra + " /Length " +
                  std::to_string(rows.size()) + " >>\nstream\n" + rows + "\nendstream\nendobj\n";
    } else {
        // Unlike the stream branch, the classic table does not raise m_highest.
        const int size = m_highest + 1;
        m_text += "xref\n";
        // firstNumberOne starts the only subsection at 1 and leaves out the free head entry for
        // object 0.
        if (options.firstNumberOne) {
            m_text += "1 " + std::to_string(size - 1) + "\n";
        } else {
            m_text += "0 " + std::to_string(size) + "\n";
            m_text += XrefEntry(0, 65535, 'f', options.entryEnd);
        }
        // Gaps become free entries with offset 0, and offsetShift moves only in-use offsets.
        for (int n = 1; n < size; ++n) {
            const auto it = m_sectionObjects.find(n);
            if (it == m_sectionObjects.end()) {
                m_text += XrefEntry(0, 0, 'f', options.entryEnd);
            } else {
                m_text += XrefEntry(it->second.first + options.offsetShift, it->second.second, 'n',
                                    options.entryEnd);
            }
        }
        m_text += "trailer\n<< /Size " + std::to_string(size) + " " + m_trailer + prev + " " +
                  options.trailerExtra + " >>\n";
    }
    // startxrefShift changes only the number written after startxref, not where the section lies.
    m_text += "startxref\n" + std::to_string(xrefOffset + options.startxrefShift) + "\n";
    if (!options.omitEof) {
        m_text += "%%EOF\n";
    }
    // Clearing the section map makes the next section list only objects written after this one,
    // while m_highest and m_allOffsets carry over.
    m_lastXref = xrefOffset;
    m_sectionObjects.clear();
    return *this;
}

// Each call ends another section, so calling Build twice appends a second cross-reference section.
std::string PdfBuilder::Build(const XrefOptions& options) {
    EndSection(options);
    return m_text;
}

// Looks across all sections and returns the latest offset written for the number; throws
// std::out_of_range when the number was never written.
std::int64_t PdfBuilder::OffsetOf(int number) const {
    const auto it = m_allOffsets.find(number);
    if (it == m_allOffsets.end()) {
        throw std::out_of_range("object not written");
    }
    return it->second;
}

namespace {

using PageContent = std::function<std::string(int page)>;

constexpr const char* kLetterMediaBox = "[0 0 612 792]";

// Catalog 1 and a flat page tree 2 whose kids are the objects 3, 5, 7, ... (one per page); page
// p is object 3 + 2p and its content stream the next number. The trailer names the catalog.
PdfBuilder PagesPdf(int pages, const PageContent& contentOf, const std::string& mediaBox) {
    // Two pages give "3 0 R 5 0 R"; zero pages give an empty /Kids with /Count 0.
    std::string kids;
    for (int p = 0; p < pages; ++p) {
        kids += (p == 0 ? "" : " ") + std::to_string(3 + 2 * p) + " 0 R";
    }
    PdfBuilder builder;
    builder.Object(1, "<< /Type /Catalog /Pages 2 0 R >>")
        .Object(2, "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) + " >>");
    for (int p = 0; p < pages; ++p) {
        const int page = 3 + 2 * p;
        builder
            .Object(page, "<< /Type /Page /Parent 2 0 R /MediaBox " + mediaBox + " /Contents " +
                              std::to_string(page + 1) + " 0 R >>")
            .Stream(page + 1, "", contentOf(p));
    }
    builder.Trailer("/Root 1 0 R");
    return builder;
}

PageContent OnEveryPage(const std::string& content) {
    // The lambda holds its own copy of content, so the caller's string need not outlive it.
    return [content](int) { return content; };
}

} // namespace

PdfBuilder OnePagePdf(const std::string& content) {
    return PagesPdf(1, OnEveryPage(content), kLetterMediaBox);
}

std::string PagesDocument(int pages, const std::string& content, const std::string& mediaBox) {
    return PagesDocument(pages, OnEveryPage(content), mediaBox);
}

std::string PagesDocument(int pages, const PageContent& contentOf, const std::string& mediaBox) {
    return PagesPdf(pages, contentOf, mediaBox).Build();
}

std::string GeneratedDocument(int objects, bool xrefStream) {
    // Page objects fill numbers 3 through 2 + 2 * (objects / 4), and filler objects take the rest
    // up to `objects`. With objects 10 there are 2 pages on objects 3 to 6 and filler on objects 7
    // to 10.
    PdfBuilder builder = PagesPdf(
        objects / 4,
        [](int p) { return "BT /F1 12 Tf 72 700 Td (Page " + std::to_string(p) + ") Tj ET"; },
        kLetterMediaBox);
    for (int n = 3 + 2 * (objects / 4); n <= objects; ++n) {
        builder.Object(n, "<< /Kind /Filler /Index " + std::to_string(n) + " /Data [1 2 3.5] >>");
    }
    XrefOptions options;
    options.stream = xrefStream;
    return builder.Build(options);
}

std::string TextPagesDocument(int pages) {
    // Each page gets 20 text lines, stepping down 12 units from y 700 to 472.
    return PagesDocument(pages, [](int p) {
        std::string content;
        for (int line = 0; line < 20; ++line) {
            content += "BT /F1 10 Tf 72 " + std::to_string(700 - 12 * line) + " Td (Line " +
                       std::to_string(line) + " of page " + std::to_string(p) + ") Tj ET\n";
        }
        return content;
    });
}

std::string StructureTreeDocument(int elements) {
    // The structure tree is an 8-ary tree of `elements` paragraph elements in breadth-first order.
    // Element i's children are elements 8 * (i + 1) through 8 * (i + 1) + 7. So element 0 (object
    // 5) parents elements 8 to 15 (objects 13 to 20), and each element j from 8 on has parent
    // element (j - 8) / 8.
    constexpr int kFanOut = 8;
    constexpr int kRoot = 4;
    constexpr int kFirst = 5;
    PdfBuilder builder;
    builder
        .Object(1, "<< /Type /Catalog /Pages 2 0 R /StructTreeRoot 4 0 R "
                   "/MarkInfo << /Marked true >> >>")
        .Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>")
        .Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /StructParents 0 >>");
    const auto ref = [](int number) { return std::to_string(number) + " 0 R"; };
    // Element i (0-based) is object kFirst + i; its children are kFanOut * i + 1 ... on.
    std::string rootKids;
    for (int child = 0; child < std::min(kFanOut, elements); ++child) {
        rootKids += ref(kFirst + child) + " ";
    }
    builder.Object(kRoot, "<< /Type /StructTreeRoot /K [" + rootKids + "] >>");
    for (int i = 0; i < elements; ++i) {
        const int parent = i < kFanOut ? kRoot : kFirst + (i - kFanOut) / kFanOut;
        std::string kids;
        for (int c = 0; c < kFanOut; ++c) {
            // Computed in long long, so 8 * (i + 1) cannot overflow int before the comparison with
            // elements.
            const long long child = static_cast<long long>(kFanOut) * (i + 1) + c;
            if (child < elements) {
                kids += ref(kFirst + static_cast<int>(child)) + " ";
            }
        }
        // Each /K lists the child references, then a reference to the root and the element's
        // index.
        builder.Object(kFirst + i, "<< /Type /StructElem /S /P /P " + ref(parent) + " /Pg " +
                                       ref(3) + " /K [" + kids + ref(kRoot) + " " +
                                       std::to_string(i) + "] >>");
    }
    builder.Trailer("/Root 1 0 R");
    return builder.Build();
}

} // namespace testsupport
