#pragma once

#include "app/job/document_claims.h"
#include "app/job/job_settings.h"

#include <cstdint>
#include <memory>
#include <string>

namespace app {

// How much of a candidate the read-back check compares with its source.
enum class ReadBackScope {
    // The pages: count, content (decoded bytes), resources, boxes, rotation.
    Pages,
    // Every object reachable from /Root and /Info, for the compact writer's candidate. That
    // writer gives page descriptions their shortest text, so content streams compare by their
    // tokens: the same operators with operands of equal value.
    Everything,
};

// The answer of a read-back check; Difference names the first difference when Same is false.
struct ReadBackResult {
    bool Same = false;
    std::string Difference;
};

// The few whole-document operations the job needs from the primary PDF library. Paths are
// UTF-8. An implementation answers like the library's facade: 1 for success, 0 for failure.
class PrimaryLibrary {
public:
    virtual ~PrimaryLibrary() = default;

    // Loads a file as the new selected document. 0 leaves the previous selection in place and
    // sets LastErrorCode (404 password rejected, 401 not a readable PDF) unless the file could
    // not be opened at all, which leaves the code as it was.
    virtual int LoadFromFile(const std::string& path, const std::string& password) = 0;
    virtual int LastErrorCode() const = 0;
    // 0 not encrypted, 1 encrypted in a supported way, 2 encrypted in another way; describes
    // the selected document.
    virtual int EncryptionState() const = 0;
    // Recompresses the page content of every page of the selected document.
    virtual int CompressContent() = 0;
    virtual int SetOptionA(int value) = 0;
    virtual int SetOptionB(int value) = 0;
    // Writes the selected document as a complete PDF file; 0 may leave a partial file.
    virtual int SaveToFile(const std::string& path) = 0;
    // Writes the library's compact form of the file at `source` to `output` (object streams
    // and a cross-reference stream: it needs a PDF 1.5 reader; with `classicTable`, a classic
    // cross-reference table, no object streams and the source's header version, for files
    // bound to PDF 1.3/1.4 syntax); the selected document is left alone. 1 when written; 0
    // when the source cannot be rewritten or the write fails, leaving no file at `output`.
    virtual int WriteCompact(const std::string& source, const std::string& output, Effort effort,
                             bool classicTable) = 0;
    // SaveToFile that answers 0 once the file would pass `maxBytes`, so that a candidate which
    // cannot win takes no more space than that; the partial file is the caller's to delete.
    // The real library stops writing at the limit; this default saves in full, then checks.
    virtual int SaveToFileWithin(const std::string& path, std::int64_t maxBytes);
    // Frees the document the last successful LoadFromFile loaded, so that a folder job holds
    // one document at a time. Does nothing when that document is already released.
    virtual void ReleaseDocument() = 0;
    // Reads both files afresh (the selected document is left alone) and compares the candidate
    // with the source as this library reads it. Never throws: a file that does not load is a
    // difference.
    virtual ReadBackResult VerifyCandidate(const std::string& source, const std::string& candidate,
                                           ReadBackScope scope) = 0;
    // Reads a file afresh (the selected document is left alone) for its signature, the
    // standard it claims and the structure that standard restricts. Never throws: a file that
    // does not load gives Readable false.
    virtual DocumentClaims ReadClaims(const std::string& path) = 0;
};

// The secondary PDF library's document, reused for every load. Failures are exceptions
// (LibraryError for the library's typed errors), apart from the answers documented below.
class SecondaryDocument {
public:
    virtual ~SecondaryDocument() = default;

    // Unloads the previous document and loads the file; false when an encrypted file does not
    // open with the empty password. A missing file is an error.
    virtual bool LoadFromFile(const std::string& path) = 0;
    // From now on every stream's decodable filters are removed on save.
    virtual void EnableFilterDecoding() = 0;
    // Compression of the next saves: method 0 Flate, 1 RunLength; level 0 none, 1 fastest,
    // 2 default, 3 maximum.
    virtual void SetCompression(int method, int level) = 0;
    // Writes the document; formFlagMode 2 leaves the form's need-appearances entry alone. An
    // error may leave a partial file.
    virtual void SaveToFile(const std::string& path, int formFlagMode) = 0;
    // SaveToFile to a `path` ending in ".pdf" that raises an error once the file would pass
    // `maxBytes`; the partial file is the caller's to delete. The real library stops writing
    // at the limit; this default saves in full, then checks.
    virtual void SaveToFileWithin(const std::string& path, int formFlagMode, std::int64_t maxBytes);
    // Frees the loaded document early, so that the next library's work does not hold both
    // documents in memory at once. The next LoadFromFile would unload it anyway.
    virtual void Unload() {}
};

// The two libraries a job runs with. CreateLibraries sets both; a test may leave out the
// secondary library when its job never reaches it.
struct Libraries {
    std::unique_ptr<PrimaryLibrary> Primary;
    std::unique_ptr<SecondaryDocument> Secondary;
};

// The real libraries of this program. This is the one place where they are plugged in.
// `compactThreads` is how many threads the primary library's compact writer may use for one
// file; 0 means one per core.
Libraries CreateLibraries(unsigned compactThreads = 0);

} // namespace app
