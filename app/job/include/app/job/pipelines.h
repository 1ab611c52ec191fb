#pragma once

#include "app/job/file_outcome.h"
#include "app/job/job_settings.h"
#include "app/job/libraries.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace app {

class JobView;

// The secondary library's compression settings as the progress page keeps them between files.
struct SecondaryCompression {
    int Method = 0; // 0 Flate, 1 RunLength
    int Level = 3;  // 0 none, 1 fastest, 2 default, 3 maximum
};

// The four ways a source becomes a smaller file. Candidates are written as temporary files
// "pdf0", "pdfd", "pdfa", "pdfb", "pdfc" and "pdfs" plus a drawn number (platform::RandomDraw)
// in the temporary folder. A candidate whose load or save fails (answer 0, an exception, a missing
// file) is deleted and never compared; every temporary file is deleted when a pipeline ends,
// also by an error. Progress positions go to the view's file position.
//
// No candidate is used before the primary library has read it back and found the source's
// pages in it (count, content, resources, boxes, rotation): one that reads back differently
// is deleted and the next smallest is tried, else the source is kept. The difference is noted
// in LastCandidates.
class Pipelines {
public:
    // A null library makes every candidate that needs it fail, so the source is kept.
    Pipelines(PrimaryLibrary* primary, SecondaryDocument* secondary, JobView& view);

    // The folder for temporary files; empty (the default) means platform::TempFolder().
    void SetTempFolder(std::filesystem::path folder) { m_tempFolder = std::move(folder); }

    // What the next runs' source claims. A source that claims PDF/A or PDF/X refuses every
    // candidate that drops the claim or breaks its limits (LimitsFor), so that the source is
    // kept rather than a file that claims a standard it does not meet.
    void SetSourceClaims(DocumentClaims claims) { m_sourceClaims = std::move(claims); }

    // "Ultra Extreme": the smallest of the primary library's compression of the source (pdfc),
    // the secondary library's recompression of a copy (pdfa, with `Compression`) and the
    // primary compression of the secondary library's decoded save (pdfb), on equal sizes in
    // the order pdfa, pdfb, pdfc. `work` receives that candidate when it is strictly smaller
    // than the source, else a byte copy of the source. True when `work` is smaller.
    bool RunUltraExtreme(const std::string& source, const std::string& work);

    // "Extreme" and every file of a folder job: the primary library's compression of the
    // source when strictly smaller than the source (pdf0, a byte copy, wins ties), else a byte
    // copy. True when `work` is smaller. Throws platform::EFileError when `work` cannot be
    // written.
    bool RunExtreme(const std::string& source, const std::string& work);

    // "Smallest": the primary library's compact writer turns the source into pdfs (object
    // streams, merged duplicates, every stream in its smallest exact encoding), which wins when
    // it is strictly smaller than the source and reads back with every object reachable from
    // /Root and /Info equal to the source's; else `work` is a byte copy. True when `work` is
    // smaller. Throws platform::EFileError when `work` cannot be written.
    bool RunSmallest(const std::string& source, const std::string& work, Effort effort);

    // "Flate" and "RunLength" in single-file mode: the secondary library saves the source with
    // the method and `level` to `work` + ".pdf", which then replaces `destination` in one move,
    // unless `avoidExpansion` is set and it is not smaller than `sourceSize`. When it is not used,
    // or the library fails, `destination` receives a byte copy of the source.
    void RunDirect(const std::string& source, const std::string& destination,
                   const std::string& work, Algorithm algorithm, Level level, bool avoidExpansion,
                   std::int64_t sourceSize);

    // The page's compression record: set by RunDirect, read by RunUltraExtreme.
    SecondaryCompression Compression;

    // What the last run compared: the candidates written, in the order tried, and the winner's
    // name or FileOutcome::kSourceKept.
    std::vector<CandidateSize> LastCandidates;
    std::string LastWinner;

private:
    struct Candidate {
        const char* Name;
        const std::string& Path;
        bool Written;
    };

    std::filesystem::path TempFolder() const;
    void Position(int position);
    void PositionBetween(int low, int high);
    void Yield();
    void ForgetLastRun();
    // Reads `candidate` back and compares it with the source within `scope`, then its claims
    // with the source's claims; a refusal is noted in `record`.
    bool Verified(const std::string& source, const std::string& candidate, ReadBackScope scope,
                  CandidateSize& record);
    bool FinishWork(const std::string& source, const std::string& work,
                    std::initializer_list<Candidate> candidates, ReadBackScope scope);
    // The end of the roads with one candidate: the byte copy of the source is written to `pdf0`
    // and compared with `candidate`, the smaller going to `work`.
    bool CompareWithSourceCopy(const std::string& source, const std::string& work,
                               const std::string& pdf0, const Candidate& candidate,
                               ReadBackScope scope);

    PrimaryLibrary* m_primary;
    SecondaryDocument* m_secondary;
    JobView& m_view;
    std::filesystem::path m_tempFolder;
    DocumentClaims m_sourceClaims;
};

} // namespace app
