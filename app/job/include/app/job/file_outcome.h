#pragma once

#include "app/job/job_settings.h"

#include <cstdint>
#include <string>
#include <vector>

namespace app {

// One candidate file a pipeline compared: "pdf0", "pdfa", "pdfb", "pdfc", "pdfs", or the name of
// the secondary library's method ("flate", "runlength") on the direct path.
struct CandidateSize {
    std::string Name;
    std::int64_t Bytes = 0;
    // Why the read-back check refused the candidate (the first difference from the source it
    // found), or empty: accepted, or never checked because a smaller one was taken.
    std::string Refused = {};
};

// What became of one source file, for reports that a script reads and for explanations.
struct FileOutcome {
    std::string Source;
    std::string Destination;
    std::int64_t SourceBytes = 0;
    std::int64_t OutputBytes = 0;          // size of the destination when the file is done
    std::string Algorithm;                 // AlgorithmName of what ran for this file
    std::vector<CandidateSize> Candidates; // every candidate compared, in the order tried
    std::string Winner;  // a candidate's name, kSourceKept, or empty: nothing compared
    std::string Reason;  // empty when a pipeline ran, else one of the texts below
    bool Signed = false; // the source carries a digital signature

    // A signed source went through a pipeline and the destination is not its byte copy, so
    // the destination's signature is broken.
    bool SignatureBroken() const {
        return Signed && Reason.empty() && !Winner.empty() && Winner != kSourceKept &&
               Winner != "pdf0";
    }

    bool Failed() const { return Reason.rfind(kFailed, 0) == 0; }

    static constexpr const char* kSourceKept = "source kept";
    static constexpr const char* kEncrypted = "encrypted";
    static constexpr const char* kSigned = "signed: left unchanged";
    static constexpr const char* kNotReadable = "not a readable PDF";
    static constexpr const char* kSkippedExists = "skipped: exists";
    static constexpr const char* kFailed = "failed: "; // followed by the error's message
};

// "flate", "runlength", "extreme", "ultra" or "smallest": the name of the pipeline that ran
// for a file (FileAlgorithm of the settings).
std::string AlgorithmName(Algorithm algorithm);

} // namespace app
