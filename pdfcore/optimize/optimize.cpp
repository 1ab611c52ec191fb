/*
 * Runs the compact writer on a PDF held in memory or on disk. OptimizeBytes loads the bytes
 * without a password and refuses encrypted, password-protected or unreadable files with a status
 * and a message. It turns every exception into a Failed result with the output cleared.
 * OptimizeFile reads the source, calls OptimizeBytes and writes the output only when the status is
 * Written.
 */
#include "pdfcore/optimize.h"

#include "document.h"
#include "optimize/compact_writer.h"
#include "platform/files.h"

#include <filesystem>
#include <fstream>
#include <new>
#include <optional>

namespace pdfcore {

namespace {

TOptimizeResult Refused(TOptimizeStatus status, std::string message) {
    TOptimizeResult result;
    result.Status = status;
    result.Message = std::move(message);
    return result;
}

} // namespace

TOptimizeResult OptimizeBytes(std::string source, const TOptimizeOptions& options,
                              std::string& output) {
    // The output is cleared first, so any refusal leaves it empty rather than holding the caller's
    // old contents.
    output.clear();
    try {
        TPDFDocument document;
        const int loaded = document.LoadFromBytes(std::move(source), u"");
        // A file that opens with the empty password but is encrypted is still refused; this check
        // must come before the generic one, because such a document counts as kLoaded.
        if (loaded == TPDFDocument::kLoaded && document.Encrypted()) {
            return Refused(TOptimizeStatus::Encrypted, "the file is encrypted");
        }
        if (loaded == TPDFDocument::kPasswordNeeded) {
            return Refused(TOptimizeStatus::Encrypted, "the file needs a password");
        }
        // Any other load result, or a document without a page tree root, is reported as not
        // readable.
        if (loaded != TPDFDocument::kLoaded || document.GetPagesRoot() == nullptr) {
            return Refused(TOptimizeStatus::NotReadable, "not a PDF file the library can read");
        }
        TOptimizeResult result;
        output = WriteCompactDocument(document, options, result);
        // Written is set only after the writer returns, so a thrown exception never leaves this
        // status behind.
        result.Status = TOptimizeStatus::Written;
        return result;
    } catch (const std::bad_alloc&) {
        output.clear();
        return Refused(TOptimizeStatus::Failed, "not enough memory");
    } catch (const std::exception& error) {
        output.clear();
        return Refused(TOptimizeStatus::Failed, error.what());
    } catch (...) {
        output.clear();
        return Refused(TOptimizeStatus::Failed, "unexpected error");
    }
}

TOptimizeResult OptimizeFile(const std::string& sourcePath, const std::string& outputPath,
                             const TOptimizeOptions& options) {
    std::optional<std::string> source = platform::ReadWholeFile(sourcePath);
    if (!source) {
        return Refused(TOptimizeStatus::NotReadable, "the file cannot be read");
    }
    std::string output;
    TOptimizeResult result = OptimizeBytes(std::move(*source), options, output);
    if (result.Status != TOptimizeStatus::Written) {
        return result;
    }
    std::ofstream file(std::filesystem::path(outputPath), std::ios::binary | std::ios::trunc);
    file.write(output.data(), static_cast<std::streamsize>(output.size()));
    file.close();
    // The stream state is tested after close, so a failure while flushing is caught as well. The
    // partly written file is then removed, and the error_code overload of remove does not throw if
    // that removal fails.
    if (!file) {
        std::error_code ignored;
        std::filesystem::remove(std::filesystem::path(outputPath), ignored);
        return Refused(TOptimizeStatus::Failed, "the output file cannot be written");
    }
    return result;
}

} // namespace pdfcore
