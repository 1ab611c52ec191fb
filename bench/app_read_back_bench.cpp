// What the read-back guard costs on the job's roads: each real file of the corpus runs through
// "Extreme", "Ultra Extreme", "Flate" (maximum level) and "Smallest" with the real libraries,
// and so do generated text documents through "Extreme"; the time spent reading candidates
// back is measured apart from the rest of the road. Counters per run:
//   road_ms     the whole road, guard included
//   guard_ms    the read-back checks alone
//   guard_share guard_ms / road_ms
//   checks      candidates read back; refused: those whose pages differed
// A line "guard/everything/<file>" also times the check of the primary save with every object,
// the check the "Smallest" road uses.

#include "app/job/job_view.h"
#include "app/job/libraries.h"
#include "app/job/pipelines.h"
#include "platform/files.h"
#include "testsupport/corpus.h"
#include "testsupport/pdf_builder.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// The real primary library with its read-back checks timed and counted.
class TimedPrimary final : public app::PrimaryLibrary {
public:
    explicit TimedPrimary(app::PrimaryLibrary& library) : m_library(library) {}

    int LoadFromFile(const std::string& path, const std::string& password) override {
        return m_library.LoadFromFile(path, password);
    }
    int LastErrorCode() const override { return m_library.LastErrorCode(); }
    int EncryptionState() const override { return m_library.EncryptionState(); }
    int CompressContent() override { return m_library.CompressContent(); }
    int SetOptionA(int value) override { return m_library.SetOptionA(value); }
    int SetOptionB(int value) override { return m_library.SetOptionB(value); }
    int SaveToFile(const std::string& path) override { return m_library.SaveToFile(path); }
    int WriteCompact(const std::string& source, const std::string& output, app::Effort effort,
                     bool classicTable) override {
        return m_library.WriteCompact(source, output, effort, classicTable);
    }
    void ReleaseDocument() override { m_library.ReleaseDocument(); }
    app::ReadBackResult VerifyCandidate(const std::string& source, const std::string& candidate,
                                        app::ReadBackScope scope) override {
        const auto start = Clock::now();
        app::ReadBackResult result = m_library.VerifyCandidate(source, candidate, scope);
        Spent += Clock::now() - start;
        ++Checks;
        Refused += result.Same ? 0 : 1;
        return result;
    }
    app::DocumentClaims ReadClaims(const std::string& path) override {
        return m_library.ReadClaims(path);
    }

    Clock::duration Spent{};
    int Checks = 0;
    int Refused = 0;

private:
    app::PrimaryLibrary& m_library;
};

class QuietView final : public app::JobView {
public:
    void SetStatusText(const std::string&) override {}
    void SetBatchText(const std::string&) override {}
    void SetBatchVisible(bool) override {}
    void SetOverallPosition(int) override {}
    void SetFilePosition(int) override {}
    void AddReportLine(const std::string&) override {}
    void Yield() override {}
    bool AskOverwrite(const std::string&, const std::string&) override { return false; }
};

double Milliseconds(Clock::duration duration) {
    return std::chrono::duration<double, std::milli>(duration).count();
}

void RunRoad(benchmark::State& state, const fs::path& source, app::Algorithm algorithm) {
    app::Libraries libraries = app::CreateLibraries();
    TimedPrimary primary(*libraries.Primary);
    QuietView view;
    testsupport::TempDir dir;
    app::Pipelines pipelines(&primary, libraries.Secondary.get(), view);
    pipelines.SetTempFolder(dir.Path());
    const std::string output = (dir / "out.pdf").string();
    Clock::duration road{};
    for (auto _ : state) {
        const auto start = Clock::now();
        switch (algorithm) {
        case app::Algorithm::Extreme:
            pipelines.RunExtreme(source.string(), output);
            break;
        case app::Algorithm::UltraExtreme:
            pipelines.RunUltraExtreme(source.string(), output);
            break;
        case app::Algorithm::Smallest:
            pipelines.RunSmallest(source.string(), output, app::Effort::Normal);
            break;
        case app::Algorithm::Flate:
        case app::Algorithm::RunLength:
            pipelines.RunDirect(source.string(), output, output + ".tmp", algorithm,
                                app::Level::Maximum, true, platform::FileSize(source));
            break;
        }
        road += Clock::now() - start;
    }
    const double runs = static_cast<double>(state.iterations());
    state.counters["road_ms"] = Milliseconds(road) / runs;
    state.counters["guard_ms"] = Milliseconds(primary.Spent) / runs;
    state.counters["guard_share"] = Milliseconds(primary.Spent) / Milliseconds(road);
    state.counters["checks"] = primary.Checks / runs;
    state.counters["refused"] = primary.Refused / runs;
    state.counters["source_bytes"] = static_cast<double>(platform::FileSize(source));
}

// The check with every object, on the primary library's save of the file.
void CheckEverything(benchmark::State& state, const fs::path& source) {
    app::Libraries libraries = app::CreateLibraries();
    QuietView view;
    testsupport::TempDir dir;
    app::Pipelines pipelines(libraries.Primary.get(), nullptr, view);
    pipelines.SetTempFolder(dir.Path());
    const std::string output = (dir / "out.pdf").string();
    pipelines.RunExtreme(source.string(), output);
    bool same = true;
    for (auto _ : state) {
        same = libraries.Primary
                   ->VerifyCandidate(source.string(), output, app::ReadBackScope::Everything)
                   .Same;
    }
    state.counters["same"] = same ? 1 : 0;
}

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    for (const fs::path& file : testsupport::CorpusFiles("real")) {
        const std::string name = file.stem().string();
        for (const app::Algorithm algorithm :
             {app::Algorithm::Extreme, app::Algorithm::UltraExtreme, app::Algorithm::Flate,
              app::Algorithm::Smallest}) {
            const std::string road = app::AlgorithmName(algorithm);
            benchmark::RegisterBenchmark(
                ("road/" + road + "/" + name).c_str(),
                [file, algorithm](benchmark::State& state) { RunRoad(state, file, algorithm); })
                ->Unit(benchmark::kMillisecond)
                ->Iterations(3);
        }
        benchmark::RegisterBenchmark(
            ("guard/everything/" + name).c_str(),
            [file](benchmark::State& state) { CheckEverything(state, file); })
            ->Unit(benchmark::kMillisecond)
            ->Iterations(3);
    }
    // Documents whose text pages content compression makes smaller, so that "Extreme" has a
    // winner to check at growing sizes.
    for (const int pages : {500, 4000}) {
        benchmark::RegisterBenchmark(("road/extreme/text-pages-" + std::to_string(pages)).c_str(),
                                     [pages](benchmark::State& state) {
                                         testsupport::TempDir dir;
                                         const fs::path file = dir / "text-pages.pdf";
                                         testsupport::WriteFileBytes(
                                             file, testsupport::TextPagesDocument(pages));
                                         RunRoad(state, file, app::Algorithm::Extreme);
                                     })
            ->Unit(benchmark::kMillisecond)
            ->Iterations(3);
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
