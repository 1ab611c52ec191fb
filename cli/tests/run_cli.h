#pragma once

// Runs the uzeredidiz-cli binary as a user would, for the CLI's tests.

#include "testsupport/corpus.h"
#include "testsupport/render_check.h"

#include <string>

namespace clitest {

struct CliResult {
    int Status = -1;
    std::string Out;
    std::string Err;
};

// `arguments` is shell text (quote paths with testsupport::ShellQuote); `input` is fed to
// standard input. Standard output and error are captured in files inside `dir`.
inline CliResult RunCli(const testsupport::TempDir& dir, const std::string& arguments,
                        const std::string& input = {}) {
    const auto in = dir / "stdin.txt";
    const auto out = dir / "stdout.txt";
    const auto err = dir / "stderr.txt";
    testsupport::WriteFileBytes(in, input);
    const std::string command = testsupport::ShellQuote(UZ_CLI_PATH) + " " + arguments + " <" +
                                testsupport::ShellQuote(in.string()) + " >" +
                                testsupport::ShellQuote(out.string()) + " 2>" +
                                testsupport::ShellQuote(err.string());
    CliResult result;
    result.Status = testsupport::RunCommand(command);
    result.Out = testsupport::ReadFileBytes(out);
    result.Err = testsupport::ReadFileBytes(err);
    return result;
}

} // namespace clitest
