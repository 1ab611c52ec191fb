/*
 * Adapts the primary PDF library facade to the job's PrimaryLibrary interface. Loads and saves go
 * through streams the adapter opens itself. Saves are capped by CappedFile and succeed only when
 * both the library and the file's close agree. The remembered handle of the last loaded document
 * lets ReleaseDocument free it, and lets a later successful load free its predecessor first.
 * Compaction, read-back verification and claim reading call free pdfcore functions on paths, not
 * on the loaded document.
 */
#include "app/job/adapters.h"

#include "app/job/capped_file.h"
#include "pdfcore/document_claims.h"
#include "pdfcore/optimize.h"
#include "pdfcore/veltran_library.h"
#include "pdfcore/verify.h"
#include "platform/files.h"
#include "platform/text.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <limits>

namespace app {
namespace {

// Files are opened here, by their native names (bytes, any encoding), and handed to the
// facade as streams: a name that is not UTF-8 would not survive the facade's UTF-16 paths.
// Passwords cross as UTF-16. The document a load added is remembered by its handle so that
// ReleaseDocument frees exactly that one.
class PrimaryAdapter final : public PrimaryLibrary {
public:
    explicit PrimaryAdapter(unsigned compactThreads) : m_compactThreads(compactThreads) {}

    int LoadFromFile(const std::string& path, const std::string& password) override {
        // Like the facade's own LoadFromFile: a file that cannot be opened answers 0 and
        // leaves LastErrorCode as it was.
        if (!platform::FileExists(path)) {
            return 0;
        }
        std::ifstream file(std::filesystem::path(path), std::ios::binary);
        if (!file) {
            return 0;
        }
        const int result = m_library.LoadFromStream(file, platform::Utf8ToUtf16(password));
        // Only a load answering 1 replaces the remembered handle; the old one is released before
        // the new one is read, or it would stay loaded with nothing left to free it.
        if (result == 1) {
            ReleaseDocument();
            m_loaded = m_library.SelectedDocument();
        }
        return result;
    }
    int LastErrorCode() const override { return m_library.LastErrorCode(); }
    int EncryptionState() const override { return m_library.EncryptionState(); }
    int CompressContent() override { return m_library.CompressContent(); }
    int SetOptionA(int value) override { return m_library.SetOptionA(value); }
    int SetOptionB(int value) override { return m_library.SetOptionB(value); }
    int SaveToFile(const std::string& path) override {
        // The largest int64 cap means a plain save is never cut short by size.
        return SaveToFileWithin(path, std::numeric_limits<std::int64_t>::max());
    }
    int SaveToFileWithin(const std::string& path, std::int64_t maxBytes) override {
        CappedFile file(path, maxBytes);
        if (!file.IsOpen()) {
            return 0;
        }
        const int saved = m_library.SaveToStream(file.Stream());
        // Close runs first and always, so the file is closed even when the library's save failed;
        // either failure answers 0.
        return file.Close() && saved == 1 ? 1 : 0;
    }
    int WriteCompact(const std::string& source, const std::string& output, Effort effort,
                     bool classicTable) override {
        pdfcore::TOptimizeOptions options;
        options.Threads = m_compactThreads;
        options.ClassicCrossReference = classicTable;
        // Any effort other than Max maps to the library's Normal.
        options.Effort = effort == Effort::Max ? pdfcore::TOptimizeEffort::Max
                                               : pdfcore::TOptimizeEffort::Normal;
        const pdfcore::TOptimizeResult result = pdfcore::OptimizeFile(source, output, options);
        // Every optimizer status other than Written counts as failure.
        return result.Status == pdfcore::TOptimizeStatus::Written ? 1 : 0;
    }
    void ReleaseDocument() override {
        // A handle of 0 means nothing is remembered, so releasing twice, or before any load, does
        // nothing.
        if (m_loaded != 0) {
            m_library.ReleaseDocument(m_loaded);
            m_loaded = 0;
        }
    }
    ReadBackResult VerifyCandidate(const std::string& source, const std::string& candidate,
                                   ReadBackScope scope) override {
        // Pages scope compares page bytes; any other scope compares every object by tokens.
        const bool pages = scope == ReadBackScope::Pages;
        const pdfcore::VerifyResult result = pdfcore::VerifyCandidate(
            source, candidate,
            pages ? pdfcore::VerifyScope::Pages : pdfcore::VerifyScope::Everything, "",
            pages ? pdfcore::VerifyContent::Bytes : pdfcore::VerifyContent::Tokens);
        return {result.Same, result.Difference};
    }
    DocumentClaims ReadClaims(const std::string& path) override {
        const pdfcore::TDocumentClaims read = pdfcore::ReadDocumentClaims(path);
        DocumentClaims claims;
        claims.Readable = read.Readable;
        claims.Signed = read.Signed;
        claims.SignedBy = read.SignedBy;
        claims.PdfaPart = read.PdfaPart;
        claims.PdfaConformance = read.PdfaConformance;
        claims.XmpPdfxVersion = read.XmpPdfxVersion;
        claims.InfoPdfxVersion = read.InfoPdfxVersion;
        claims.InfoPdfxConformance = read.InfoPdfxConformance;
        // Claims carry one version, the larger of the header's and the catalog's.
        claims.Version = std::max(read.HeaderVersion, read.CatalogVersion);
        claims.ObjectStreams = read.ObjectStreams;
        claims.XRefStream = read.XRefStream;
        return claims;
    }

private:
    // Mutable so the const accessors LastErrorCode and EncryptionState can call the library.
    mutable pdfcore::TVeltranPDFLibrary0912 m_library;
    unsigned m_compactThreads = 0;
    int m_loaded = 0;
};

} // namespace

std::unique_ptr<PrimaryLibrary> CreatePrimaryAdapter(unsigned compactThreads) {
    return std::make_unique<PrimaryAdapter>(compactThreads);
}

} // namespace app
