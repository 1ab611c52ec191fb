#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace testsupport {

// Outcome of `qpdf --check` on one file. qpdf answers 0 (no problems), 3 (warnings only) or
// 2 (errors); -1 means the check could not run at all.
struct QpdfCheckResult {
    int ExitCode = -1;
    std::string Output; // stdout and stderr together
    bool Ran() const { return ExitCode == 0 || ExitCode == 2 || ExitCode == 3; }
    // The file opened and qpdf found no error (warnings allowed).
    bool Passed() const { return ExitCode == 0 || ExitCode == 3; }
};

// Runs `qpdf --check` (with --password when `password` is not empty) on `file`.
QpdfCheckResult QpdfCheck(const std::filesystem::path& file, const std::string& password = {});

// True when `output` is at least as clean as `source` by qpdf's check: a clean source needs a
// clean output; a source with warnings needs an output without errors; a source that fails
// sets no demand.
bool QpdfNoWorse(const QpdfCheckResult& source, const QpdfCheckResult& output);

// Outcome of rendering two files page by page at 50 dpi with pdftoppm and comparing pixels.
struct RenderComparison {
    bool RanA = false; // pdftoppm rendered the file (exit status 0 and at least one page)
    bool RanB = false;
    int PagesA = 0;
    int PagesB = 0;
    std::vector<int> DifferingPages; // 1-based pages whose pixels differ
    std::string Message;             // what went wrong, for test output
    bool Identical() const { return RanA && RanB && PagesA == PagesB && DifferingPages.empty(); }
};

// Renders both files (passwords may be empty) and compares every page's pixels.
RenderComparison CompareRenders(const std::filesystem::path& a, const std::filesystem::path& b,
                                const std::string& passwordA = {},
                                const std::string& passwordB = {});

// A file rendered once and kept, so that several outputs can be compared with it without
// rendering it again.
class ReferenceRender {
public:
    explicit ReferenceRender(const std::filesystem::path& file, const std::string& password = {});
    ~ReferenceRender();
    ReferenceRender(const ReferenceRender&) = delete;
    ReferenceRender& operator=(const ReferenceRender&) = delete;

    bool Ran() const;
    // Renders `other` and compares it page by page with the reference (the reference is A).
    RenderComparison CompareWith(const std::filesystem::path& other,
                                 const std::string& password = {}) const;

private:
    struct State;
    std::unique_ptr<State> m_state;
};

// `text` quoted for a POSIX shell.
std::string ShellQuote(const std::string& text);

} // namespace testsupport
