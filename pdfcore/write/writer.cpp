#include "write/writer.h"

#include "string_list.h"
#include "write/information.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string_view>

namespace pdfcore {
namespace {

// "%" and four bytes above 127: tells transfer programs that the file is binary.
constexpr std::string_view kBinaryComment = "%\xE2\xE3\xCF\xD3\n";

// Counts what goes out so that offsets are known without asking the stream.
class TCountingWriter {
public:
    explicit TCountingWriter(std::ostream& out) : m_out(out) {
        const std::streamoff start = out.tellp();
        m_position = start > 0 ? static_cast<std::int64_t>(start) : 0;
    }

    void Write(std::string_view bytes) {
        m_out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        if (!m_out) {
            throw std::runtime_error("PDF output stream refused data");
        }
        m_position += static_cast<std::int64_t>(bytes.size());
    }

    std::int64_t Position() const { return m_position; }

private:
    std::ostream& m_out;
    std::int64_t m_position = 0;
};

std::string ObjectText(const TPDFIndObj& record, const TPDFObject& body) {
    std::string text =
        std::to_string(record.ObjectNumber) + " " + std::to_string(record.Generation) + " obj\n";
    body.ToPDFText(text);
    if (text.back() != '\n') {
        text += '\n';
    }
    text += "endobj\n";
    return text;
}

// The body's text as it goes into the file under security state `state`. Under state 1 the
// object is enciphered for the write and deciphered again, so the document in memory stays
// plain; the object holding the encryption dictionary is never enciphered.
std::string FileText(TPDFDocument& document, TPDFIndObj& record, int state) {
    TPDFObject* body = document.GetObject(record);
    if (state != 1) {
        return ObjectText(record, *body);
    }
    TPDFSecurityHandler& security = document.Security();
    if (record.ObjectNumber == security.EncryptObjectNumber()) {
        return ObjectText(record, *body);
    }
    security.EncryptObject(record);
    std::string text;
    try {
        text = ObjectText(record, *body);
    } catch (...) {
        security.DecryptObject(record);
        throw;
    }
    security.DecryptObject(record);
    return text;
}

void StoreMetadata(TPDFDocument& document, const TPDFWriteState& state) {
    if (!state.XMP) {
        return;
    }
    // An empty packet (no XML tree, or a stored packet we could not read) never replaces
    // the stored metadata.
    const std::string packet = state.XMP->PacketText();
    if (!packet.empty()) {
        StoreMetadataPacket(document, packet);
    }
}

// A single subsection from 0 to the highest number is the normal table. A damaged or hostile
// file can name a huge number among a few objects; rather than write gigabytes of free
// entries, such a table lists only the numbers the document has, in runs of consecutive
// numbers. Real files stay far below this bound.
std::size_t DenseTableLimit(std::size_t entryCount) {
    return std::max<std::size_t>(std::size_t{1} << 20, 8 * entryCount);
}

void WriteTable(const std::vector<TPDFXRefEntry>& entries, TCountingWriter& out) {
    const std::size_t highest = static_cast<std::size_t>(entries.back().ObjectNumber);
    std::string table = "xref\n";
    if (highest + 1 <= DenseTableLimit(entries.size())) {
        table += "0 " + std::to_string(highest + 1) + "\n";
        table.reserve(table.size() + (highest + 1) * 20);
        std::size_t next = 0;
        for (std::size_t number = 0; number <= highest; ++number) {
            if (next < entries.size() &&
                static_cast<std::size_t>(entries[next].ObjectNumber) == number) {
                const TPDFXRefEntry& entry = entries[next++];
                table += XRefEntryText(entry.Offset, entry.Generation, entry.InUse);
            } else {
                // A number no object of the list has: free, not chained.
                table += XRefEntryText(0, 0, false);
            }
        }
    } else {
        std::size_t first = 0;
        while (first < entries.size()) {
            std::size_t last = first;
            while (last + 1 < entries.size() &&
                   entries[last + 1].ObjectNumber == entries[last].ObjectNumber + 1) {
                ++last;
            }
            table += std::to_string(entries[first].ObjectNumber) + " " +
                     std::to_string(last - first + 1) + "\n";
            for (std::size_t i = first; i <= last; ++i) {
                table += XRefEntryText(entries[i].Offset, entries[i].Generation, entries[i].InUse);
            }
            first = last + 1;
        }
    }
    out.Write(table);
}

void WriteBody(TPDFDocument& document, TPDFWriteState& state, TCountingWriter& out) {
    out.Write("%PDF-" + document.Version() + "\n");
    out.Write(kBinaryComment);

    TBPLSortedUniqueIntegerList containers;
    for (const auto& record : document.Objects()) {
        if (record->Compressed && record->ObjectStreamNumber > 0) {
            containers.TestAndAdd(static_cast<std::uint32_t>(record->ObjectStreamNumber));
        }
    }
    auto& entries = state.Entries;
    entries.clear();
    TPDFXRefEntry head;
    head.Generation = 65535;
    entries.push_back(head);

    const int security = document.Security().EncryptionStatus(*document.Trailer());
    for (const auto& owned : document.Objects()) {
        TPDFIndObj& record = *owned;
        // Number 0 heads the free list. Of several records with one number (a damaged file
        // scanned twice over) only the one references resolve to is written.
        if (record.ObjectNumber <= 0 || document.FindObject(record.ObjectNumber) != &record) {
            continue;
        }
        TPDFXRefEntry entry;
        entry.ObjectNumber = record.ObjectNumber;
        if (!containers.Contains(static_cast<std::uint32_t>(record.ObjectNumber))) {
            const std::string text = FileText(document, record, security);
            entry.Offset = out.Position();
            entry.Generation = std::max(record.Generation, 0);
            entry.InUse = true;
            out.Write(text);
        }
        entries.push_back(entry);
    }
    std::sort(entries.begin(), entries.end(), [](const TPDFXRefEntry& a, const TPDFXRefEntry& b) {
        return a.ObjectNumber < b.ObjectNumber;
    });

    const std::int64_t xref = out.Position();
    WriteTable(entries, out);

    TPDFDictionary* trailer = document.Trailer();
    trailer->Remove("XRefStm");
    std::string trailerText = "trailer\n";
    trailer->ToPDFText(trailerText);
    out.Write(trailerText);
    out.Write("startxref\n" + std::to_string(xref) + "\n%%EOF\n");
}

} // namespace

std::string XRefEntryText(std::int64_t offset, std::int32_t generation, bool inUse) {
    char buffer[48];
    const int n = std::snprintf(buffer, sizeof buffer, "%010lld %05d %c \n",
                                static_cast<long long>(offset < 0 ? 0 : offset), generation,
                                inUse ? 'n' : 'f');
    return std::string(buffer, n > 0 ? static_cast<std::size_t>(n) : 0);
}

bool WriteToStream(TPDFDocument& document, TPDFWriteState& state, std::ostream& out) {
    try {
        StoreMetadata(document, state);
    } catch (const std::exception&) {
        return false;
    }
    TPDFPageTree& pages = document.PageTree();
    const std::int32_t page = pages.CurrentPage();
    TCountingWriter counter(out);
    bool written = true;
    try {
        WriteBody(document, state, counter);
    } catch (const std::exception&) {
        written = false;
    }
    state.SavedSize = counter.Position();
    pages.GoToPage(page);
    return written;
}

bool WriteToFile(TPDFDocument& document, TPDFWriteState& state, const std::u16string& path) {
    std::ofstream file(std::filesystem::path(path), std::ios::binary | std::ios::trunc);
    if (!file) {
        return false;
    }
    const bool written = WriteToStream(document, state, file);
    file.close();
    return written && !file.fail();
}

} // namespace pdfcore
