#pragma once

#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "crypt.h"
#include "object_store.h"
#include "objects.h"
#include "pdfalt/document.h"
#include "records.h"
#include "save_outlines.h"
#include "save_streams.h"
#include "stream_reader.h"

namespace pdfalt {

// The Producer every saved file names.
inline constexpr std::u16string_view kProducerText = u"Kavella Quillbox V2.5";

// Status texts of a save, in the order they are reported.
inline constexpr std::string_view kStatusBuildingOutlines = "Building Outlines...";
inline constexpr std::string_view kStatusBuildingObjects = "Building Objects...";
inline constexpr std::string_view kStatusWritingPages = "Writing Pages";
inline constexpr std::string_view kStatusWritingXref = "Writing Cross-Reference Table";

// Everything of a loaded document that a save reads, and the few things it changes: the
// objects' NewNumber, the information record's Producer, the main store's HighestNumber when
// an outline item needs a number, and (when encrypting) the trailer's /ID. Nothing is owned.
struct TkvSaveContent {
    TkvPDFObjectStore* Store = nullptr;       // the main store; required
    std::uint32_t DocumentTag = 0;            // owner of the objects the save creates
    std::vector<TkvPDFIndirectObject*> Pages; // page list, in document order
    const TkvPDFCatalog* Catalog = nullptr;   // nullptr: no catalog entries besides /Pages
    TkvPDFInfo* Info = nullptr;               // required
    TkvPDFTrailer* Trailer = nullptr;         // nullptr: no /ID
    TkvPDFVersion Version = TkvPDFVersion::pvPDF14;
    std::uint8_t PageMode = 0;              // 0 none, 1 outlines, 2 thumbs, 3 full screen,
                                            // 4 attachments
    std::uint8_t PageLayout = 0;            // 0 none, 1 single page, 2 one column,
                                            // 3 two columns left, 4 two columns right
    TkvOutlineItemView* Outlines = nullptr; // the outline root, or nullptr
    TkvStreamSaveSettings Streams;
    const TkvPDFEncryption* Encryptor = nullptr; // set when the output is encrypted
    std::function<void(const std::string&)> OnStatus;
    std::function<void(const std::string&)> OnWarning;
};

// The version text of the header: "1.0" ... "1.7", "2.0".
std::string VersionText(TkvPDFVersion version);

// Writes the whole document to `out`, renumbered: catalog 1, information dictionary 2, flat
// page-tree root 3, then the main-store objects in use and the save-time objects (the rebuilt
// outline) from 4 in store order, the encryption dictionary last; then a classic
// cross-reference table and the trailer. Every object is a plain indirect object of generation
// 0; object streams and cross-reference streams are never written. An object in use that
// nothing written refers to (a stream's length object, an outline item the rebuilt outline
// replaces) gets no number and is left out.
//
// Stream and filter errors propagate (the output is then partly written). A failing `out`
// raises EWriteError "Stream write error" once the stream reports the failure.
void WriteDocument(TkvSaveContent& content, std::ostream& out);

// The writer's part of TkvCustomPDFDocument::SaveToFile: writes the loaded document to `out`
// with the document's stream settings, creating its encryptor on the first save that
// encrypts. No path rule, no form flag, no "Saving File" or "Save Complete" status.
void WriteLoadedDocument(TkvCustomPDFDocument& document, std::ostream& out);

// The path a save writes to: `path` itself when its extension is ".pdf" in any letter case,
// otherwise `path` with ".pdf" appended ("report.tmp" gives "report.tmp.pdf").
std::string PathWithPdfExtension(const std::string& path);

// Opens a saved file for OpenAfterSave. The default hands the path to the desktop's opener
// (platform::OpenWithAssociatedProgram, no shell between); tests install their own. An empty hook
// restores the default.
using TkvOpenFileHook = std::function<void(const std::string& path)>;
void SetOpenFileHook(TkvOpenFileHook hook);

} // namespace pdfalt
