/*
 * Makes a self-signed RSA key and certificate in an NSS database with certutil, signs PDFs with
 * pdfsig and reads pdfsig's report back. The SigningKey constructor stops at the first failure and
 * keeps its text in m_problem, and Sign runs pdfsig only when Ready() holds. SignatureValid
 * accepts a file only when the report shows exactly one signature that is valid and covers the
 * whole document.
 */
#include "testsupport/signing.h"

#include "testsupport/corpus.h"
#include "testsupport/render_check.h"

#include <random>

namespace testsupport {
namespace {

// Names the certificate when it is created and finds it again when signing.
constexpr char kNickname[] = "uz-test-signer";

std::string Quoted(const std::filesystem::path& path) {
    return ShellQuote(path.string());
}

// Runs `command` with its output in `log`; the log's text when it fails, else empty.
std::string Failure(const std::string& command, const std::filesystem::path& log) {
    if (RunCommand(command + " >" + Quoted(log) + " 2>&1") == 0) {
        return {};
    }
    return command + ": " + ReadFileBytes(log);
}

} // namespace

SigningKey::SigningKey(const std::filesystem::path& folder) : m_database(folder / "nss") {
    for (const char* program : {"certutil", "pdfsig"}) {
        if (!HaveProgram(program)) {
            m_problem = std::string(program) + " is not installed";
            return;
        }
    }
    std::error_code ignored;
    std::filesystem::create_directories(m_database, ignored);
    // 64 random bytes go to certutil through -z as the noise for key generation.
    const std::filesystem::path noise = folder / "noise.bin";
    std::string bytes(64, '\0');
    std::random_device random;
    for (char& byte : bytes) {
        byte = static_cast<char>(random());
    }
    WriteFileBytes(noise, bytes);
    const std::filesystem::path log = folder / "certutil.log";
    const std::string database = "sql:" + m_database.string();
    // -N creates the database with an empty password; when it fails, the certificate step is not
    // attempted.
    m_problem = Failure("certutil -N -d " + ShellQuote(database) + " --empty-password", log);
    if (!m_problem.empty()) {
        return;
    }
    m_problem = Failure("certutil -S -d " + ShellQuote(database) + " -n " + kNickname +
                            " -s 'CN=Test Signer' -x -t CT,C,C -k rsa -g 2048 -v 12 -Z SHA256"
                            " --keyUsage digitalSignature,nonRepudiation -z " +
                            Quoted(noise),
                        log);
}

bool SigningKey::Sign(const std::filesystem::path& source,
                      const std::filesystem::path& output) const {
    return Ready() &&
           RunCommand("pdfsig -add-signature -nssdir " + ShellQuote("sql:" + m_database.string()) +
                      " -nick " + kNickname + " " + Quoted(source) + " " + Quoted(output) +
                      " >/dev/null 2>&1") == 0;
}

// Writes the report beside the file, so that folder must be writable, then deletes it; pdfsig's
// exit status is ignored, so a failure yields whatever text it printed.
std::string SignatureReport(const std::filesystem::path& file) {
    const std::filesystem::path report =
        file.parent_path() / (file.filename().string() + ".pdfsig.txt");
    RunCommand("pdfsig -nocert " + Quoted(file) + " >" + Quoted(report) + " 2>&1");
    std::string text = ReadFileBytes(report);
    std::error_code ignored;
    std::filesystem::remove(report, ignored);
    return text;
}

bool SignatureValid(const std::filesystem::path& file) {
    const std::string report = SignatureReport(file);
    return report.find("Signature #1:") != std::string::npos &&
           report.find("Signature #2:") == std::string::npos &&
           report.find("Signature Validation: Signature is Valid.") != std::string::npos &&
           report.find("Total document signed") != std::string::npos;
}

} // namespace testsupport
