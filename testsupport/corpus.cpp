/*
 * Finds the PDF corpus folder named by UZ_CORPUS_DIR, lists its .pdf files per subfolder in a
 * stable order and turns each file into a test name, with small file, temporary-folder and shell
 * helpers beside them. Every listing goes through CorpusDir, so a listing is empty when the corpus
 * folder is absent.
 */
#include "testsupport/corpus.h"

#include "platform/files.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <sys/wait.h>

namespace testsupport {

std::optional<std::filesystem::path> CorpusDir() {
    std::filesystem::path dir(UZ_CORPUS_DIR);
    std::error_code ec;
    // The error_code overload turns a missing or unreadable folder into false rather than an
    // exception.
    if (std::filesystem::is_directory(dir, ec)) {
        return std::filesystem::weakly_canonical(dir, ec);
    }
    return std::nullopt;
}

std::vector<std::filesystem::path> CorpusFiles(const std::string& subfolder) {
    std::vector<std::filesystem::path> files;
    const auto dir = CorpusDir();
    if (!dir) {
        return files;
    }
    std::error_code ec;
    // A missing subfolder sets ec and leaves the iterator at its end, so the list stays empty.
    for (const auto& entry : std::filesystem::directory_iterator(*dir / subfolder, ec)) {
        if (entry.is_regular_file() && entry.path().extension() == ".pdf") {
            files.push_back(entry.path());
        }
    }
    // Paths compare element by element, so bad10.pdf sorts before bad2.pdf, giving a fixed order
    // however the folder lists its entries.
    std::sort(files.begin(), files.end());
    return files;
}

std::vector<std::filesystem::path> AllCorpusFiles() {
    std::vector<std::filesystem::path> files = CorpusFiles("peer");
    const std::vector<std::filesystem::path> real = CorpusFiles("real");
    files.insert(files.end(), real.begin(), real.end());
    return files;
}

std::string CorpusTestName(const std::filesystem::path& file) {
    std::string name = file.parent_path().filename().string() + "_" + file.stem().string();
    for (char& c : name) {
        // The unsigned char cast keeps isalnum defined for bytes above 127; peer/enc-R2,V1.pdf
        // becomes peer_enc_R2_V1.
        if (!std::isalnum(static_cast<unsigned char>(c))) {
            c = '_';
        }
    }
    return name;
}

std::string ReadFileBytes(const std::filesystem::path& path) {
    return platform::ReadWholeFile(path).value_or(std::string());
}

bool WriteFileBytes(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

TempDir::TempDir() {
    std::random_device device;
    for (;;) {
        m_path = std::filesystem::temp_directory_path() /
                 ("uz-test-" + std::to_string(device()) + "-" + std::to_string(device()));
        // create_directory answers false when the name already exists, so the loop draws new
        // numbers until it makes a fresh folder.
        if (std::filesystem::create_directory(m_path)) {
            break;
        }
    }
}

TempDir::~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(m_path, ec);
}

int RunCommand(const std::string& command) {
    const int status = std::system(command.c_str());
    // A child killed by a signal has no exit status and also gives -1.
    if (status == -1 || !WIFEXITED(status)) {
        return -1;
    }
    return WEXITSTATUS(status);
}

bool HaveProgram(const std::string& name) {
    return RunCommand("command -v " + name + " >/dev/null 2>&1") == 0;
}

} // namespace testsupport
