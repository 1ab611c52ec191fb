/*
 * Runs pdftoppm and qpdf --check through the shell, each behind a 300-second timeout. Render
 * writes one pixel file per page and a log into a folder, and Compare matches two renders byte for
 * byte, page by page. CompareRenders renders both files for a single call, while ReferenceRender
 * renders once and keeps its files for repeated CompareWith calls. QpdfNoWorse ranks qpdf exit
 * codes so that an output may not score worse than its source.
 */
#include "testsupport/render_check.h"

#include <algorithm>
#include <utility>

#include "testsupport/corpus.h"

namespace testsupport {
namespace {

// A render or check that runs longer than this is treated as failed, so that a pathological
// file cannot stall the suite.
constexpr const char* kTimeout = "timeout 300 ";

// Lower is better: 0 ranks 0, 3 ranks 1 and every other code ranks 2.
int Rank(const QpdfCheckResult& result) {
    switch (result.ExitCode) {
    case 0:
        return 0;
    case 3:
        return 1;
    default:
        return 2;
    }
}

// Ran holds only when pdftoppm exited 0 and left at least one page; Message is set only otherwise.
struct Rendered {
    bool Ran = false;
    std::vector<std::filesystem::path> Pages; // pixel files in page order
    std::string Message;
};

Rendered Render(const std::filesystem::path& file, const std::string& password,
                const std::filesystem::path& folder) {
    Rendered result;
    std::filesystem::create_directories(folder);
    const std::filesystem::path log = folder / "log.txt";
    std::string command = std::string(kTimeout) + "pdftoppm -r 50";
    if (!password.empty()) {
        // Given as both, the password opens the file whether it is the owner's or the user's.
        command += " -opw " + ShellQuote(password) + " -upw " + ShellQuote(password);
    }
    command += " " + ShellQuote(file.string()) + " " + ShellQuote((folder / "page").string()) +
               " >" + ShellQuote(log.string()) + " 2>&1";
    const int status = RunCommand(command);
    std::vector<std::filesystem::path> files;
    // Only .ppm files count, so the log is skipped; leftover .ppm files would count too, and each
    // caller passes a subfolder of a new TempDir.
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (entry.path().extension() == ".ppm") {
            files.push_back(entry.path());
        }
    }
    // Page numbers are zero-padded to one width, so name order is page order.
    std::sort(files.begin(), files.end());
    result.Pages = std::move(files);
    result.Ran = status == 0 && !result.Pages.empty();
    if (!result.Ran) {
        result.Message = "pdftoppm " + file.filename().string() + " exit " +
                         std::to_string(status) + ": " + ReadFileBytes(log).substr(0, 300);
    }
    return result;
}

} // namespace

// Closes the quote around each embedded quote and escapes it, so it's becomes 'it'\''s', which the
// shell reads as one word.
std::string ShellQuote(const std::string& text) {
    std::string quoted = "'";
    for (const char c : text) {
        if (c == '\'') {
            quoted += "'\\''";
        } else {
            quoted += c;
        }
    }
    return quoted + "'";
}

QpdfCheckResult QpdfCheck(const std::filesystem::path& file, const std::string& password) {
    TempDir temp;
    const std::filesystem::path log = temp / "check.txt";
    std::string command = std::string(kTimeout) + "qpdf --check";
    if (!password.empty()) {
        command += " " + ShellQuote("--password=" + password);
    }
    command += " " + ShellQuote(file.string()) + " >" + ShellQuote(log.string()) + " 2>&1";
    QpdfCheckResult result;
    result.ExitCode = RunCommand(command);
    result.Output = ReadFileBytes(log);
    return result;
}

// A failing source sets no limit; otherwise source exit 0 against output exit 3 gives ranks 0 and
// 1 and returns false.
bool QpdfNoWorse(const QpdfCheckResult& source, const QpdfCheckResult& output) {
    if (!source.Passed()) {
        return true;
    }
    return Rank(output) <= Rank(source);
}

namespace {

// Pages match by exact bytes up to the shorter count and are recorded 1-based; extra pages in the
// longer render show only in the page-count note.
RenderComparison Compare(const Rendered& first, const Rendered& second) {
    RenderComparison result;
    result.RanA = first.Ran;
    result.RanB = second.Ran;
    result.PagesA = static_cast<int>(first.Pages.size());
    result.PagesB = static_cast<int>(second.Pages.size());
    result.Message = first.Message + second.Message;
    const std::size_t common = std::min(first.Pages.size(), second.Pages.size());
    for (std::size_t i = 0; i < common; ++i) {
        if (ReadFileBytes(first.Pages[i]) != ReadFileBytes(second.Pages[i])) {
            result.DifferingPages.push_back(static_cast<int>(i + 1));
        }
    }
    if (result.PagesA != result.PagesB) {
        result.Message += "page counts differ: " + std::to_string(result.PagesA) + " vs " +
                          std::to_string(result.PagesB) + ". ";
    }
    return result;
}

} // namespace

RenderComparison CompareRenders(const std::filesystem::path& a, const std::filesystem::path& b,
                                const std::string& passwordA, const std::string& passwordB) {
    // Both renders share one TempDir that lasts only for this call.
    TempDir temp;
    return Compare(Render(a, passwordA, temp / "a"), Render(b, passwordB, temp / "b"));
}

// The TempDir sits beside the page paths because the paths point into it and CompareWith reads
// them later.
struct ReferenceRender::State {
    TempDir Folder;
    Rendered Pages;
};

ReferenceRender::ReferenceRender(const std::filesystem::path& file, const std::string& password)
    : m_state(std::make_unique<State>()) {
    m_state->Pages = Render(file, password, m_state->Folder / "reference");
}

ReferenceRender::~ReferenceRender() = default;

bool ReferenceRender::Ran() const {
    return m_state->Pages.Ran;
}

// Only the other file is rendered on each call; the reference pages are reused.
RenderComparison ReferenceRender::CompareWith(const std::filesystem::path& other,
                                              const std::string& password) const {
    TempDir temp;
    return Compare(m_state->Pages, Render(other, password, temp / "other"));
}

} // namespace testsupport
