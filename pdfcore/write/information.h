#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace pdfcore {

class TPDFDocument;
class TVeltranPDFLibraryXMP;

// A PDF text string for `text`: one byte per character when every character has a code in
// PDFDocEncoding, otherwise the bytes FE FF followed by the UTF-16 big-endian code units.
// Empty text gives an empty string.
std::string PDFTextString(std::u16string_view text);

// Sets an entry of the document information dictionary (trailer /Info, made as a new
// indirect object when it is not a dictionary) and, for Title, Author, Subject, Keywords,
// Creator, Producer, CreationDate and ModDate, the matching XMP property. An existing string
// value keeps its literal or hexadecimal form; a stream value is emptied and replaced by a
// string. `xmp` is the document's packet: made and loaded from the stored packet on the first
// call.
void SetInformation(TPDFDocument& document, std::unique_ptr<TVeltranPDFLibraryXMP>& xmp,
                    std::string_view key, std::u16string_view text);

// The catalog's /Metadata stream decoded, when its dictionary has /Type /Metadata and /Subtype
// (or /SubType) /XML; empty when there is no /Metadata stream. nullopt when a stream is there
// but we cannot use its bytes as they stand (another type, or decoding that was not faithful),
// so that it must be kept as it is.
std::optional<std::string> ReadMetadataPacket(TPDFDocument& document);

// Stores `packet` uncompressed as the catalog's /Metadata stream (/Type /Metadata,
// /Subtype /XML), made as a new indirect object when missing. Does nothing for an encrypted
// document.
void StoreMetadataPacket(TPDFDocument& document, std::string_view packet);

} // namespace pdfcore
