#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace testsupport {

// The real-world corpus beside the repository (../shared/corpus), or nullopt when absent.
std::optional<std::filesystem::path> CorpusDir();

// Every *.pdf file of a corpus subfolder ("peer", "real"), sorted by name; empty when absent.
std::vector<std::filesystem::path> CorpusFiles(const std::string& subfolder);

// The files of "peer" and then "real": the inputs of the whole-corpus tests.
std::vector<std::filesystem::path> AllCorpusFiles();

// A test name for a corpus file: "<subfolder>_<stem>" with every other character than a
// letter or digit replaced by "_".
std::string CorpusTestName(const std::filesystem::path& file);

// Whole file as bytes; empty when it cannot be read.
std::string ReadFileBytes(const std::filesystem::path& path);

// Writes bytes to a file, replacing it; returns false on failure.
bool WriteFileBytes(const std::filesystem::path& path, const std::string& bytes);

// A fresh, empty folder under the temporary folder, removed by the destructor.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& Path() const { return m_path; }
    std::filesystem::path operator/(const std::string& name) const { return m_path / name; }

private:
    std::filesystem::path m_path;
};

// Runs a shell command and returns its exit status (-1 when it could not run).
int RunCommand(const std::string& command);

// True when a program is found on PATH.
bool HaveProgram(const std::string& name);

} // namespace testsupport
