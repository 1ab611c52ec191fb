#include "app/job/pipelines.h"

#include "app/job/job_view.h"
#include "platform/files.h"
#include "platform/random_draw.h"

#include <algorithm>
#include <limits>
#include <vector>

namespace app {
namespace {

// Runs one library step; false when it answers false or raises anything.
template <typename Step> bool Attempt(Step&& step) noexcept {
    try {
        return step();
    } catch (...) {
        return false;
    }
}

// Steps on one loaded document: after the first failure the remaining steps are skipped, so
// a document that did not load is never compressed or saved in its place.
class StepChain {
public:
    template <typename Step> void Then(Step&& step) {
        if (m_ok) {
            m_ok = Attempt(step);
        }
    }
    bool Ok() const { return m_ok; }

private:
    bool m_ok = true;
};

// Saves a candidate; true only when the save answered success and the file is there. A file
// left behind by a failed save is deleted so it can never be compared.
template <typename Save> bool WriteCandidate(bool ready, const std::string& path, Save&& save) {
    const bool written = ready && Attempt(save) && platform::FileExists(path);
    if (!written) {
        platform::DeleteFileIfExists(path);
    }
    return written;
}

// One primary-library document from its load to its release.
class PrimaryDocument {
public:
    explicit PrimaryDocument(PrimaryLibrary* library) : m_library(library) {}
    ~PrimaryDocument() { Release(); }
    PrimaryDocument(const PrimaryDocument&) = delete;
    PrimaryDocument& operator=(const PrimaryDocument&) = delete;

    void Load(const std::string& path) {
        m_chain.Then(
            [&] { return m_loaded = m_library && m_library->LoadFromFile(path, "") == 1; });
    }
    void Compress() {
        m_chain.Then([&] { return m_library->CompressContent(), true; });
    }
    // The two option values stored before every save.
    void SetOptionA() {
        m_chain.Then([&] { return m_library->SetOptionA(1), true; });
    }
    void SetOptionB() {
        m_chain.Then([&] { return m_library->SetOptionB(1), true; });
    }
    // A file that would pass `maxBytes` is given up and deleted.
    bool Save(const std::string& path,
              std::int64_t maxBytes = std::numeric_limits<std::int64_t>::max()) {
        const bool written = WriteCandidate(
            m_chain.Ok(), path, [&] { return m_library->SaveToFileWithin(path, maxBytes) == 1; });
        Release();
        return written;
    }
    void Release() noexcept {
        if (m_loaded) {
            m_loaded = false;
            Attempt([&] { return m_library->ReleaseDocument(), true; });
        }
    }

private:
    PrimaryLibrary* m_library;
    StepChain m_chain;
    bool m_loaded = false;
};

struct NameRange {
    const char* Prefix;
    int Low;  // first number drawn
    int High; // one past the last number drawn
};

// Temporary file names drawn when a pipeline starts. Leftovers with the same names are
// deleted before anything is written, and every file is deleted again on the way out.
class TemporaryFiles {
public:
    TemporaryFiles(const std::filesystem::path& folder, std::initializer_list<NameRange> ranges) {
        for (const auto& range : ranges) {
            const int number = platform::RandomDraw(range.Low, range.High);
            m_paths.push_back((folder / platform::TemporaryName(range.Prefix, number)).string());
        }
        DeleteAll();
    }
    ~TemporaryFiles() { DeleteAll(); }
    TemporaryFiles(const TemporaryFiles&) = delete;
    TemporaryFiles& operator=(const TemporaryFiles&) = delete;

    const std::string& operator[](std::size_t index) const { return m_paths[index]; }
    void DeleteAll() const noexcept {
        for (const auto& path : m_paths) {
            platform::DeleteFileIfExists(path);
        }
    }

private:
    std::vector<std::string> m_paths;
};

// The most the secondary library's decoded save (pdfd) may take. The primary library then
// holds that file whole in memory to make pdfb, so this keeps the road within six times the
// source plus 64 MiB of memory (and far within 30 times the source on disk); a source whose
// streams decode to more goes without the pdfd and pdfb candidates.
std::int64_t DecodedSaveLimit(std::int64_t sourceSize) {
    constexpr std::int64_t kSlack = std::int64_t{32} << 20;
    return 4 * sourceSize + kSlack;
}

// The secondary library numbers its levels differently: 0 none, 1 fastest, 2 default,
// 3 maximum.
int SecondaryLevel(Level level) {
    switch (level) {
    case Level::Default:
        return 2;
    case Level::Fastest:
        return 1;
    case Level::None:
        return 0;
    case Level::Maximum:
        break;
    }
    return 3;
}

} // namespace

Pipelines::Pipelines(PrimaryLibrary* primary, SecondaryDocument* secondary, JobView& view)
    : m_primary(primary), m_secondary(secondary), m_view(view) {}

std::filesystem::path Pipelines::TempFolder() const {
    return m_tempFolder.empty() ? platform::TempFolder() : m_tempFolder;
}

void Pipelines::Position(int position) {
    m_view.SetFilePosition(position);
}

// "Between low and high" includes both ends here, as the progress positions are listed.
void Pipelines::PositionBetween(int low, int high) {
    m_view.SetFilePosition(platform::RandomDraw(low, high + 1));
}

void Pipelines::ForgetLastRun() {
    LastCandidates.clear();
    LastWinner.clear();
}

void Pipelines::Yield() {
    m_view.Yield();
}

bool Pipelines::Verified(const std::string& source, const std::string& candidate,
                         ReadBackScope scope, CandidateSize& record) {
    ReadBackResult check{false, "no library to read it back"};
    if (m_primary != nullptr) {
        try {
            check = m_primary->VerifyCandidate(source, candidate, scope);
        } catch (...) {
            check = {false, "the read-back check failed"};
        }
    }
    if (check.Same && m_sourceClaims.ClaimsStandard()) {
        check.Difference = BrokenClaim(m_sourceClaims, m_primary->ReadClaims(candidate));
        check.Same = check.Difference.empty();
    }
    Yield();
    if (!check.Same) {
        record.Refused = check.Difference;
    }
    return check.Same;
}

bool Pipelines::FinishWork(const std::string& source, const std::string& work,
                           std::initializer_list<Candidate> candidates, ReadBackScope scope) {
    const std::int64_t sourceSize = platform::FileSize(source);
    std::vector<std::pair<const Candidate*, std::size_t>> smaller; // with its LastCandidates slot
    for (const Candidate& candidate : candidates) {
        if (!candidate.Written || !platform::FileExists(candidate.Path)) {
            continue;
        }
        LastCandidates.push_back({candidate.Name, platform::FileSize(candidate.Path)});
        if (LastCandidates.back().Bytes < sourceSize) {
            smaller.emplace_back(&candidate, LastCandidates.size() - 1);
        }
    }
    // Smallest first; the stable sort keeps the earlier of two equal sizes first. A candidate
    // replaces nothing until it reads back with the source's pages; one that does not is
    // deleted and the next smallest is tried.
    std::stable_sort(smaller.begin(), smaller.end(), [&](const auto& a, const auto& b) {
        return LastCandidates[a.second].Bytes < LastCandidates[b.second].Bytes;
    });
    for (const auto& [candidate, slot] : smaller) {
        if (Verified(source, candidate->Path, scope, LastCandidates[slot])) {
            LastWinner = candidate->Name;
            platform::CopyFileReplacing(candidate->Path, work);
            return true;
        }
        platform::DeleteFileIfExists(candidate->Path);
    }
    LastWinner = FileOutcome::kSourceKept;
    platform::CopyFileReplacing(source, work);
    return false;
}

bool Pipelines::RunUltraExtreme(const std::string& source, const std::string& work) {
    ForgetLastRun();
    const std::filesystem::path tempFolder = TempFolder();
    PrimaryDocument sourceDocument(m_primary);
    sourceDocument.Load(source);
    Yield();
    const TemporaryFiles temps(tempFolder, {{"pdf0", 1000, 9999},
                                            {"pdfd", 0, 999},
                                            {"pdfa", 1000, 2999},
                                            {"pdfb", 3000, 4999},
                                            {"pdfc", 5000, 6999}});
    const std::string& pdf0 = temps[0];
    const std::string& pdfd = temps[1];
    const std::string& pdfa = temps[2];
    const std::string& pdfb = temps[3];
    const std::string& pdfc = temps[4];
    Yield();

    Position(0);
    Yield();
    sourceDocument.Compress();
    Position(3);
    Yield();
    sourceDocument.SetOptionA();
    Position(5);
    Yield();
    sourceDocument.SetOptionB();
    PositionBetween(7, 8);
    Yield();
    const bool pdfcWritten = sourceDocument.Save(pdfc);
    Yield();
    PositionBetween(13, 16);

    const bool pdf0Written =
        WriteCandidate(true, pdf0, [&] { return platform::CopyFileReplacing(source, pdf0), true; });
    Yield();
    PositionBetween(18, 24);

    StepChain secondary;
    secondary.Then([&] { return pdf0Written && m_secondary && m_secondary->LoadFromFile(pdf0); });
    // The library holds the copy's bytes from here on; the file only takes space.
    platform::DeleteFileIfExists(pdf0);
    Yield();
    PositionBetween(27, 32);
    secondary.Then([&] { return m_secondary->EnableFilterDecoding(), true; });
    Yield();
    m_view.SetStatusText("Processing resources ...");
    PositionBetween(39, 40);
    const std::int64_t sourceSize = platform::FileSize(source);
    const bool pdfdWritten = WriteCandidate(secondary.Ok(), pdfd, [&] {
        return m_secondary->SaveToFileWithin(pdfd, 2, DecodedSaveLimit(sourceSize)), true;
    });
    PositionBetween(49, 51);
    Yield();

    m_view.SetStatusText("Analyzing resources ...");
    secondary.Then(
        [&] { return m_secondary->SetCompression(Compression.Method, Compression.Level), true; });
    m_view.SetStatusText("Reorganizing resources ...");
    PositionBetween(56, 63);
    Yield();
    const bool pdfaWritten = WriteCandidate(secondary.Ok(), pdfa,
                                            [&] { return m_secondary->SaveToFile(pdfa, 2), true; });
    PositionBetween(67, 72);
    Yield();
    if (m_secondary != nullptr) {
        Attempt([&] { return m_secondary->Unload(), true; });
    }

    bool pdfbWritten = false;
    if (pdfdWritten) {
        PrimaryDocument decoded(m_primary);
        decoded.Load(pdfd);
        platform::DeleteFileIfExists(pdfd); // loaded whole; only pdfb is still to come
        Yield();
        decoded.Compress();
        Yield();
        decoded.SetOptionA();
        Yield();
        decoded.SetOptionB();
        Position(75);
        Yield();
        // Keeping its decoded streams, pdfb is often many times the source; a pdfb that is
        // not smaller than the source can never be used, so its save stops there.
        pdfbWritten = decoded.Save(pdfb, sourceSize - 1);
    }

    Yield();
    PositionBetween(79, 80);
    Position(85);
    PositionBetween(89, 91);
    const bool smaller = FinishWork(
        source, work,
        {{"pdfa", pdfa, pdfaWritten}, {"pdfb", pdfb, pdfbWritten}, {"pdfc", pdfc, pdfcWritten}},
        ReadBackScope::Pages);
    Yield();
    Position(95);
    temps.DeleteAll();
    Position(100);
    Yield();
    return smaller;
}

bool Pipelines::RunExtreme(const std::string& source, const std::string& work) {
    ForgetLastRun();
    const std::filesystem::path tempFolder = TempFolder();
    PrimaryDocument document(m_primary);
    document.Load(source);
    Yield();
    const TemporaryFiles temps(tempFolder, {{"pdf0", 1000, 9999}, {"pdfc", 5000, 6999}});
    const std::string& pdf0 = temps[0];
    const std::string& pdfc = temps[1];
    Yield();

    Position(10);
    Yield();
    document.Compress();
    Position(30);
    Yield();
    document.SetOptionA();
    Position(50);
    Yield();
    document.SetOptionB();
    PositionBetween(70, 74);
    Yield();
    const bool pdfcWritten = document.Save(pdfc);
    Yield();
    const bool smaller = CompareWithSourceCopy(source, work, pdf0, {"pdfc", pdfc, pdfcWritten},
                                               ReadBackScope::Pages);
    temps.DeleteAll();
    Position(100);
    Yield();
    return smaller;
}

bool Pipelines::RunSmallest(const std::string& source, const std::string& work, Effort effort) {
    ForgetLastRun();
    const TemporaryFiles temps(TempFolder(), {{"pdf0", 1000, 9999}, {"pdfs", 7000, 8999}});
    const std::string& pdf0 = temps[0];
    const std::string& pdfs = temps[1];
    Yield();

    Position(10);
    Yield();
    // The compact writer loads the source itself; encrypted sources never come here. A source
    // whose claimed standard forbids object streams gets the classic table.
    const bool classicTable = LimitsFor(m_sourceClaims).ClassicStructure;
    const bool pdfsWritten = WriteCandidate(true, pdfs, [&] {
        return m_primary != nullptr &&
               m_primary->WriteCompact(source, pdfs, effort, classicTable) == 1;
    });
    PositionBetween(70, 74);
    Yield();
    // The compact writer renumbers and merges objects everywhere in the file, so the
    // read-back compares every object, not only the pages.
    const bool smaller = CompareWithSourceCopy(source, work, pdf0, {"pdfs", pdfs, pdfsWritten},
                                               ReadBackScope::Everything);
    temps.DeleteAll();
    Position(100);
    Yield();
    return smaller;
}

bool Pipelines::CompareWithSourceCopy(const std::string& source, const std::string& work,
                                      const std::string& pdf0, const Candidate& candidate,
                                      ReadBackScope scope) {
    PositionBetween(76, 79);
    // The byte copy of the source is the first candidate: the new file must be strictly
    // smaller to replace it.
    const bool pdf0Written =
        WriteCandidate(true, pdf0, [&] { return platform::CopyFileReplacing(source, pdf0), true; });
    Yield();
    PositionBetween(80, 94);
    const bool smaller = FinishWork(source, work, {{"pdf0", pdf0, pdf0Written}, candidate}, scope);
    PositionBetween(96, 98);
    Yield();
    return smaller;
}

void Pipelines::RunDirect(const std::string& source, const std::string& destination,
                          const std::string& work, Algorithm algorithm, Level level,
                          bool avoidExpansion, std::int64_t sourceSize) {
    ForgetLastRun();
    const std::string output = work + ".pdf";
    Compression.Method = algorithm == Algorithm::Flate ? 0 : 1;
    Compression.Level = SecondaryLevel(level);

    StepChain chain;
    chain.Then([&] { return m_secondary && m_secondary->LoadFromFile(source); });
    chain.Then([&] { return m_secondary->EnableFilterDecoding(), true; });
    chain.Then(
        [&] { return m_secondary->SetCompression(Compression.Method, Compression.Level), true; });
    const bool written = WriteCandidate(chain.Ok(), output,
                                        [&] { return m_secondary->SaveToFile(output, 2), true; });
    const std::string name = AlgorithmName(algorithm);
    if (written) {
        LastCandidates.push_back({name, platform::FileSize(output)});
    }
    if (written && (!avoidExpansion || LastCandidates.back().Bytes < sourceSize) &&
        Verified(source, output, ReadBackScope::Pages, LastCandidates.back())) {
        LastWinner = name;
        platform::MoveFileReplacing(output, destination);
        return;
    }
    LastWinner = FileOutcome::kSourceKept;
    platform::DeleteFileIfExists(output);
    platform::CopyFileReplacing(source, destination);
}

} // namespace app
