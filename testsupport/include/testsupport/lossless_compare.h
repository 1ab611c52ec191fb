#pragma once

// A lossless comparison of two PDF files that relies on neither of our libraries: both files
// are read through qpdf's JSON form (every stream decoded as far as qpdf can) and every object
// reachable from the trailer's /Root and /Info is compared by value, following references
// coinductively, so renumbering, a flattened page tree and merged duplicates pass while a
// lost entry, another value or other stream data do not.
//
// Differences our writers make on purpose and that therefore pass (each is one named rule in
// lossless_compare.cpp):
//   - a stream's /Length, /Filter and /DecodeParms (the data is compared decoded);
//   - the page tree's shape: pages are compared one by one, in order, with inherited
//     /Resources, /MediaBox, /CropBox and /Rotate pushed down and /Parent ignored;
//   - a page's /Contents, compared as the joined decoded content without the empty
//     content stream marked /LC /mZrq that content compression appends;
//   - /Info /Producer and /ModDate, and the catalog's XMP packet (only its loss counts);
//   - an outline item's /Count, /Parent, /Prev and /Last (/First and /Next are followed);
//   - a named destination (/Dest, or the /D of a GoTo action) written as the explicit
//     destination it names;
//   - a stream whose filters qpdf cannot undo, compressed again with /FlateDecode or
//     /RunLengthDecode in front of them (the added filters are undone before comparing);
//   - a real number moved by at most 0.00005;
//   - with ContentComparison::Tokens, a content stream (page contents, form XObjects, tiling
//     patterns, Type 3 glyph procedures, annotation appearances) rewritten with the same
//     tokens (content_token_compare.h).

#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace testsupport {

// One file as qpdf's JSON, parsed once so that several outputs can be compared with it.
class QpdfJsonDocument {
public:
    // Runs qpdf on `file`; check Loaded() and Error() afterwards.
    explicit QpdfJsonDocument(const std::filesystem::path& file, const std::string& password = {});
    // Parses JSON text that qpdf wrote (used by the comparison's own tests).
    static QpdfJsonDocument FromJsonText(const std::string& jsonText);
    ~QpdfJsonDocument();
    QpdfJsonDocument(QpdfJsonDocument&&) noexcept;
    QpdfJsonDocument& operator=(QpdfJsonDocument&&) noexcept;

    bool Loaded() const;
    const std::string& Error() const;

    struct State;
    const State& Data() const { return *m_state; }

private:
    QpdfJsonDocument();
    std::unique_ptr<State> m_state;
};

struct LosslessComparison {
    std::string Error;                    // set when a file could not be read at all
    std::vector<std::string> Differences; // "path: what differs", at most kMaxReported
    std::size_t DifferenceCount = 0;      // all differences found, also those not listed
    static constexpr std::size_t kMaxReported = 50;

    bool Lossless() const { return Error.empty() && DifferenceCount == 0; }
    // Error or differences as lines for a test failure message.
    std::string Report() const;
};

// How content streams compare: by their decoded bytes, or token by token.
enum class ContentComparison { Bytes, Tokens };

LosslessComparison CompareLossless(const QpdfJsonDocument& source, const QpdfJsonDocument& output,
                                   ContentComparison content = ContentComparison::Bytes);

// `password` opens both files (our writers keep a source's passwords; qpdf ignores a password
// for a file that is not encrypted).
LosslessComparison CompareLossless(const std::filesystem::path& source,
                                   const std::filesystem::path& output,
                                   const std::string& password = {},
                                   ContentComparison content = ContentComparison::Bytes);

} // namespace testsupport
