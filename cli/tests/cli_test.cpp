// Runs the uzeredidiz-cli binary as a user would and checks its exit status and output.

#include "app/job/libraries.h"
#include "run_cli.h"

#include <gtest/gtest.h>

namespace {

using clitest::CliResult;
using clitest::RunCli;

// Runs the CLI with bad or incomplete arguments and with help requests, and checks that no case
// writes the output file. Each CliCase holds its arguments, with '@' for the temporary folder
// (Expand replaces it), the expected exit status, and how standard error must begin. An empty
// start means help was shown: standard error must then be empty and standard output must begin
// with the usage line. Every error must be a single line, with nothing on standard output.
struct CliCase {
    const char* name;
    std::string arguments; // "@" stands for the test's folder
    int status;
    std::string errorStart; // what standard error starts with; empty: nothing on it
};

// Replaces each '@' in `text` with `folder`, one character at a time; the folder path is appended
// whole, so an '@' inside it is not expanded again. For example, "@/in.pdf" with folder "/tmp/x"
// gives "/tmp/x/in.pdf".
std::string Expand(const std::string& text, const std::string& folder) {
    std::string out;
    for (const char c : text) {
        out += c == '@' ? folder : std::string(1, c);
    }
    return out;
}

TEST(Cli, ArgumentErrorsHelpAndMissingSource) {
    testsupport::TempDir dir;
    // Only a header is written, because every case ends in help or in an argument or path error
    // and none needs a real document.
    ASSERT_TRUE(testsupport::WriteFileBytes(dir / "in.pdf", "%PDF-1.4\n"));
    // The folder lets the two cases that mix a file and a folder reach the check on the kind of
    // OUTPUT.
    std::filesystem::create_directories(dir / "folder");
    const CliCase cases[] = {
        {"help", "--help", 0, ""},
        {"help_among_others", "--level none -h x", 0, ""},
        {"nothing", "", 2, "uzeredidiz-cli: SOURCE and OUTPUT are required (see --help)"},
        {"one_path", "@/in.pdf", 2, "uzeredidiz-cli: SOURCE and OUTPUT are required"},
        {"too_many", "@/in.pdf a b", 2, "uzeredidiz-cli: too many arguments: b"},
        {"unknown_option", "--fast @/in.pdf @/o.pdf", 2, "uzeredidiz-cli: unknown option --fast"},
        {"bad_algorithm", "--algorithm zip @/in.pdf @/o.pdf", 2,
         "uzeredidiz-cli: invalid value \"zip\" for --algorithm "
         "(expected flate|runlength|extreme|ultra|smallest)"},
        {"bad_effort", "--effort=fast --algorithm smallest @/in.pdf @/o.pdf", 2,
         "uzeredidiz-cli: invalid value \"fast\" for --effort (expected normal|max)"},
        {"effort_needs_value", "@/in.pdf @/o.pdf --effort", 2,
         "uzeredidiz-cli: option --effort needs a value"},
        {"bad_level", "--level=best @/in.pdf @/o.pdf", 2,
         "uzeredidiz-cli: invalid value \"best\" for --level"},
        {"bad_existing", "--existing never @/in.pdf @/o.pdf", 2,
         "uzeredidiz-cli: invalid value \"never\" for --existing (expected skip|overwrite|ask)"},
        {"missing_value", "@/in.pdf @/o.pdf --level", 2,
         "uzeredidiz-cli: option --level needs a value"},
        {"flag_with_value", "--quiet=yes @/in.pdf @/o.pdf", 2,
         "uzeredidiz-cli: option --quiet takes no value"},
        {"jobs_zero", "--jobs 0 @/in.pdf @/o.pdf", 2,
         "uzeredidiz-cli: invalid value \"0\" for --jobs (expected a whole number of at least 1)"},
        {"jobs_not_a_number", "-j 2x @/in.pdf @/o.pdf", 2,
         "uzeredidiz-cli: invalid value \"2x\" for -j"},
        {"json_without_name", "--report-json= @/in.pdf @/o.pdf", 2,
         "uzeredidiz-cli: option --report-json needs a file name or -"},
        {"json_cannot_be_written", "--report-json @/no/r.json @/in.pdf @/o.pdf", 2,
         "uzeredidiz-cli: @/no/r.json: No such file or directory"},
        {"missing_source", "@/none.pdf @/o.pdf", 2, "uzeredidiz-cli: source not found: @/none.pdf"},
        {"file_onto_folder", "@/in.pdf @/folder", 2,
         "uzeredidiz-cli: OUTPUT must be a file when SOURCE is a file"},
        {"folder_onto_file", "@/folder @/in.pdf", 2,
         "uzeredidiz-cli: OUTPUT must be a folder when SOURCE is a folder"},
    };
    const std::string folder = dir.Path().string();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const CliResult result = RunCli(dir, Expand(c.arguments, folder));
        EXPECT_EQ(result.Status, c.status);
        if (c.errorStart.empty()) {
            EXPECT_EQ(result.Err, "");
            // rfind with position 0 tests only for a match at the very start, so this checks that
            // Out begins with the usage line.
            EXPECT_EQ(result.Out.rfind("Usage: uzeredidiz-cli [OPTIONS] SOURCE OUTPUT\n", 0), 0u)
                << result.Out;
        } else {
            // The expected start is expanded as well, so messages that quote paths match the real
            // folder.
            EXPECT_EQ(result.Err.rfind(Expand(c.errorStart, folder), 0), 0u) << result.Err;
            // Exactly one newline: each error must be a single line.
            EXPECT_EQ(std::count(result.Err.begin(), result.Err.end(), '\n'), 1) << result.Err;
            EXPECT_EQ(result.Out, "");
        }
        // Whatever its status, no case may leave o.pdf behind.
        EXPECT_FALSE(std::filesystem::exists(dir / "o.pdf"));
    }
}

} // namespace
