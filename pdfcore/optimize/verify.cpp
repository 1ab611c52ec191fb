/*
 * Checks a candidate PDF against its source by loading both and handing them to CompareDocuments.
 * Both documents are loaded with the same password, converted from UTF-8 to UTF-16. A read
 * failure, a load failure or an exception becomes a failed VerifyResult whose message says which
 * file or step failed, so neither function lets an exception out.
 */
#include "pdfcore/verify.h"

#include "document.h"
#include "optimize/compare.h"
#include "platform/files.h"
#include "platform/text.h"

#include <exception>
#include <new>
#include <optional>
#include <utility>

namespace pdfcore {

namespace {

std::optional<std::string> LoadInto(TPDFDocument& document, std::string bytes,
                                    const std::u16string& password, const char* which) {
    // Returns nullopt when the document loaded, and otherwise a message prefixed with `which`;
    // every load result except these two counts as unreadable.
    switch (document.LoadFromBytes(std::move(bytes), password)) {
    case TPDFDocument::kLoaded:
        return std::nullopt;
    case TPDFDocument::kPasswordNeeded:
        return std::string(which) + ": the password does not open it";
    default:
        return std::string(which) + ": not readable as a PDF";
    }
}

} // namespace

VerifyResult VerifyCandidateData(std::string sourceBytes, std::string candidateBytes,
                                 VerifyScope scope, const std::string& password,
                                 VerifyContent content) {
    try {
        const std::u16string widePassword = platform::Utf8ToUtf16(password);
        TPDFDocument source;
        // The source is loaded first, so when both files fail only the source is reported.
        if (auto failure = LoadInto(source, std::move(sourceBytes), widePassword, "source")) {
            return {false, *failure};
        }
        TPDFDocument candidate;
        if (auto failure =
                LoadInto(candidate, std::move(candidateBytes), widePassword, "candidate")) {
            return {false, *failure};
        }
        return CompareDocuments(source, candidate, scope, {}, content);
    } catch (const std::bad_alloc&) {
        return {false, "comparison ran out of memory"};
    } catch (const std::exception& error) {
        return {false, std::string("comparison failed: ") + error.what()};
    } catch (...) {
        return {false, "comparison failed"};
    }
}

VerifyResult VerifyCandidate(const std::string& sourcePath, const std::string& candidatePath,
                             VerifyScope scope, const std::string& password,
                             VerifyContent content) {
    try {
        std::optional<std::string> source = platform::ReadWholeFile(sourcePath);
        if (!source) {
            return {false, "source: cannot be read"};
        }
        std::optional<std::string> candidate = platform::ReadWholeFile(candidatePath);
        if (!candidate) {
            return {false, "candidate: cannot be read"};
        }
        // The bytes that were read are moved on, so each file is held only once.
        // VerifyCandidateData catches its own exceptions; the handlers here cover the file reads.
        return VerifyCandidateData(std::move(*source), std::move(*candidate), scope, password,
                                   content);
    } catch (const std::bad_alloc&) {
        return {false, "comparison ran out of memory"};
    } catch (...) {
        return {false, "comparison failed"};
    }
}

} // namespace pdfcore
