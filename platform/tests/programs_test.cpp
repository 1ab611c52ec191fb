#include "platform/programs.h"

#include "testsupport/corpus.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

namespace fs = std::filesystem;

// Runs in a temporary working folder, so that a command a shell would find in a file name
// ("touch x") leaves its trace where the test looks.
class Programs : public testing::Test {
protected:
    Programs() : m_previous(fs::current_path()) { fs::current_path(m_dir.Path()); }
    ~Programs() override { fs::current_path(m_previous); }

    testsupport::TempDir m_dir;

private:
    fs::path m_previous;
};

TEST_F(Programs, ArgumentsReachTheProgramAsTheyAre) {
    const char* names[] = {
        "a'$(touch x)'.pdf", // leaves a quoted string, then command substitution
        "b\"$(touch x)\".pdf", "c`touch x`.pdf", "d; touch x; .pdf", "e with  spaces & > x.pdf",
    };
    for (const char* name : names) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(testsupport::WriteFileBytes(m_dir / name, name));
        const pid_t copy = platform::StartProgram("cp", {name, "copy.pdf"});
        ASSERT_NE(copy, -1);
        EXPECT_EQ(platform::WaitForProgram(copy), 0);
        EXPECT_EQ(testsupport::ReadFileBytes(m_dir / "copy.pdf"), name);
        EXPECT_FALSE(fs::exists(m_dir / "x")) << "a shell ran part of the file name";
    }
}

TEST_F(Programs, ExitStatusAndMissingProgram) {
    EXPECT_EQ(platform::WaitForProgram(platform::StartProgram("false", {})), 1);
    EXPECT_EQ(platform::StartProgram("uz-no-such-program", {"a.pdf"}), -1);
    EXPECT_EQ(platform::WaitForProgram(-1), -1);
}

} // namespace
