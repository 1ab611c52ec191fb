#pragma once

#include <string>

namespace pdfcore {

// How much of two documents a read-back comparison looks at.
enum class VerifyScope {
    // The same number of pages and, page by page, the same content (the decoded content
    // streams joined, empty streams left out) and the same resources, /MediaBox, /CropBox and
    // /Rotate, inherited values pushed down to the page.
    Pages,
    // Every object reachable from the trailer's /Root and /Info equal in value, pages compared
    // as above (every other page entry too, /Parent aside).
    Everything,
};

// How content streams (page contents, form XObjects, tiling patterns, Type 3 glyph
// procedures, annotation appearances) are compared.
enum class VerifyContent {
    Bytes, // the decoded bytes are equal
    // The same tokens: the same operators in the same order with operands of equal value
    // (numbers by decimal value, strings and names by their bytes), inline images byte-equal,
    // comments and white space aside. For a writer that rewrites content in its shortest
    // text. Content that does not tokenise cleanly is compared by its bytes.
    Tokens,
};

// The answer of a comparison. Difference is empty when Same is true; otherwise it names the
// first difference found: a path and what differs, e.g.
// "page3/Resources/Font/F1/Widths[7]: 500 vs 520" or "/Root/PageLabels: missing in candidate".
struct VerifyResult {
    bool Same = false;
    std::string Difference;
};

// Reads both files with this library's loader and compares the candidate with the source as
// that loader reads it (a damaged source is compared as it was repaired on load). Objects are
// compared by value, following references, so renumbered objects, a reshaped page tree and
// merged duplicates compare equal; streams are compared by their decoded data (image data
// that is not decoded exactly, such as DCT or JPX, by its bytes after any outer Flate or ASCII
// layer). The differences a rewrite makes on purpose are allowed: a stream's /Length, /Filter
// and /DecodeParms; the page tree's shape; /Info /Producer and /ModDate; a rewritten or new
// XMP packet; an outline item's /Count, /Parent, /Prev and /Last; a named destination written
// as the explicit destination it names; a real number moved by at most 0.00005.
//
// `content` says how content streams compare; a page's content is its streams joined.
//
// Paths are native file names; the password (UTF-8, empty for none) opens both files. Never
// throws: a file that cannot be read or loaded, or a comparison that would pass its bounds on
// time or memory, gives Same false with the reason. Runs no other program.
VerifyResult VerifyCandidate(const std::string& sourcePath, const std::string& candidatePath,
                             VerifyScope scope, const std::string& password = "",
                             VerifyContent content = VerifyContent::Bytes);

// The same for two files already read into memory.
VerifyResult VerifyCandidateData(std::string sourceBytes, std::string candidateBytes,
                                 VerifyScope scope, const std::string& password = "",
                                 VerifyContent content = VerifyContent::Bytes);

} // namespace pdfcore
