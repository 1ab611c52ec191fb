#pragma once

// Signed PDF files for tests, made at test time: a self-signed certificate in a scratch NSS
// database (certutil) and pdfsig's -add-signature, and pdfsig's verdict on a file.

#include <filesystem>
#include <string>

namespace testsupport {

// A scratch NSS database holding a self-signed signing certificate, inside a folder the
// caller keeps (removed with it).
class SigningKey {
public:
    // Makes the database in `folder` (created when missing). Ready() tells whether it worked;
    // Problem() says why not (certutil or pdfsig missing, or a command failing).
    explicit SigningKey(const std::filesystem::path& folder);

    bool Ready() const { return m_problem.empty(); }
    const std::string& Problem() const { return m_problem; }

    // Signs `source` into `output` with one new signature covering the whole file. False
    // when pdfsig fails.
    bool Sign(const std::filesystem::path& source, const std::filesystem::path& output) const;

private:
    std::filesystem::path m_database;
    std::string m_problem;
};

// pdfsig's report on `file` (certificates not checked: ours is self-signed).
std::string SignatureReport(const std::filesystem::path& file);

// True when pdfsig finds exactly one signature in `file`, valid and covering the whole file.
bool SignatureValid(const std::filesystem::path& file);

} // namespace testsupport
