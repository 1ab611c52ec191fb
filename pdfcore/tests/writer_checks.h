#pragma once

// Test-side checks of a written PDF's file structure, independent of the library's reader:
// the classic cross-reference table, its offsets, startxref and the trailer text.

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

namespace pdfcore::testwriter {

struct TableEntry {
    std::int64_t Offset = 0;
    int Generation = 0;
    bool InUse = false;
};

struct FileLayout {
    std::string Error;                      // empty when the structure is sound
    std::map<int, TableEntry> Entries;      // by object number
    std::int64_t XRef = -1;                 // offset of "xref"
    std::string Trailer;                    // from "trailer" up to "startxref"
    std::map<std::string, int> Subsections; // "first count" lines
};

// Reads the table that startxref names and checks every in-use entry: its offset must point at
// "<number> <generation> obj" followed by a line feed, and each object must end in "endobj".
inline FileLayout ReadLayout(const std::string& file) {
    FileLayout layout;
    const std::size_t start = file.rfind("startxref\n");
    if (start == std::string::npos || !file.ends_with("\n%%EOF\n")) {
        layout.Error = "no startxref / %%EOF at the end";
        return layout;
    }
    layout.XRef = std::stoll(file.substr(start + 10));
    if (layout.XRef < 0 || file.compare(static_cast<std::size_t>(layout.XRef), 5, "xref\n") != 0) {
        layout.Error = "startxref does not point at xref";
        return layout;
    }
    std::size_t pos = static_cast<std::size_t>(layout.XRef) + 5;
    while (file.compare(pos, 8, "trailer\n") != 0) {
        const std::size_t eol = file.find('\n', pos);
        if (eol == std::string::npos) {
            layout.Error = "table without trailer";
            return layout;
        }
        const std::string header = file.substr(pos, eol - pos);
        const int first = std::stoi(header);
        const int count = std::stoi(header.substr(header.find(' ') + 1));
        layout.Subsections[header] = count;
        pos = eol + 1;
        for (int i = 0; i < count; ++i, pos += 20) {
            const std::string entry = file.substr(pos, 20);
            if (entry.size() != 20 || entry[10] != ' ' || entry[16] != ' ' || entry[18] != ' ' ||
                entry[19] != '\n' || (entry[17] != 'n' && entry[17] != 'f')) {
                layout.Error = "malformed entry: " + entry;
                return layout;
            }
            TableEntry value{std::stoll(entry.substr(0, 10)), std::stoi(entry.substr(11, 5)),
                             entry[17] == 'n'};
            layout.Entries[first + i] = value;
            if (!value.InUse) {
                continue;
            }
            const std::string head =
                std::to_string(first + i) + " " + std::to_string(value.Generation) + " obj\n";
            if (file.compare(static_cast<std::size_t>(value.Offset), head.size(), head) != 0) {
                layout.Error = "entry " + std::to_string(first + i) + " misses its object";
                return layout;
            }
            const std::size_t end = file.find("\nendobj\n", static_cast<std::size_t>(value.Offset));
            if (end == std::string::npos || end > static_cast<std::size_t>(layout.XRef)) {
                layout.Error = "object " + std::to_string(first + i) + " without endobj";
                return layout;
            }
        }
    }
    layout.Trailer = file.substr(pos, start - pos);
    return layout;
}

} // namespace pdfcore::testwriter
