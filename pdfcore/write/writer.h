#pragma once

#include "document.h"
#include "write/metadata.h"

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace pdfcore {

// The write side of one document, kept beside the TPDFDocument it belongs to.
struct TPDFWriteState {
    // The XMP packet, made by the first information update (information.h); null before.
    std::unique_ptr<TVeltranPDFLibraryXMP> XMP;
    // Two switches (0 or 1) stored for the facade; the writer takes no decision from them.
    std::int32_t OptionA = 0;
    std::int32_t OptionB = 0;
    // Bytes written by the last write (also when it failed part-way).
    std::int64_t SavedSize = 0;
    // Cross-reference entries of the last write, by object number: entry 0 and one for every
    // object of the list (object streams as free entries). Numbers without an object are
    // free entries in the file and not listed here.
    std::vector<TPDFXRefEntry> Entries;
};

// Writes the whole document as a new PDF: header with a binary comment line, every indirect
// object of the object list in list order (objects of object streams as plain objects, the
// object streams themselves dropped and their numbers free), one classic cross-reference
// table, the trailer without /XRefStm, startxref and %%EOF. Objects keep their numbers.
//
// Before anything is written, the XMP packet (when the state has one and its text is not
// empty) is stored in the catalog's /Metadata stream of an unencrypted document. A document
// opened with its password is encrypted again object by object with its own key and left
// decrypted in memory afterwards; one whose key is not usable goes out as it is held.
// Afterwards the page tree returns to the page it stood on.
//
// Returns false when an error was raised while writing; the stream keeps what was written so
// far, and SavedSize records its size.
bool WriteToStream(TPDFDocument& document, TPDFWriteState& state, std::ostream& out);

// Creates (or truncates) the file at `path` and writes the document into it. False when the
// file cannot be created or the write fails.
bool WriteToFile(TPDFDocument& document, TPDFWriteState& state, const std::u16string& path);

// One 20-byte classic cross-reference entry: ten offset digits, a space, five generation
// digits (more when the generation is larger), a space, "n" or "f", a space and a line feed.
// A negative offset is written as ten zeros.
std::string XRefEntryText(std::int64_t offset, std::int32_t generation, bool inUse);

} // namespace pdfcore
