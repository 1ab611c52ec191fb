#pragma once

// Runs the uzeredidiz-cli binary as a user would, for the CLI's tests.

#include "testsupport/corpus.h"
#include "testsupport/render_check.h"

#include <csignal>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace clitest {

struct CliResult {
    int Status = -1;
    std::string Out;
    std::string Err;
};

// `arguments` is shell text (quote paths with testsupport::ShellQuote); `input` is fed to
// standard input; `environment` is shell text put before the command ("NAME=value ").
// Standard output and error are captured in files inside `dir`.
inline CliResult RunCli(const testsupport::TempDir& dir, const std::string& arguments,
                        const std::string& input = {}, const std::string& environment = {}) {
    const auto in = dir / "stdin.txt";
    const auto out = dir / "stdout.txt";
    const auto err = dir / "stderr.txt";
    testsupport::WriteFileBytes(in, input);
    const std::string command = environment + testsupport::ShellQuote(UZ_CLI_PATH) + " " +
                                arguments + " <" + testsupport::ShellQuote(in.string()) + " >" +
                                testsupport::ShellQuote(out.string()) + " 2>" +
                                testsupport::ShellQuote(err.string());
    CliResult result;
    result.Status = testsupport::RunCommand(command);
    result.Out = testsupport::ReadFileBytes(out);
    result.Err = testsupport::ReadFileBytes(err);
    return result;
}

// The CLI started in the background through the shell, for tests that send it signals.
// Standard output and error go to files inside `dir`, as with RunCli.
class BackgroundCli {
public:
    // `environment` is shell text put before the command, such as "TMPDIR=/x ".
    BackgroundCli(const testsupport::TempDir& dir, const std::string& arguments,
                  const std::string& environment = {})
        : m_out(dir / "stdout.txt"), m_err(dir / "stderr.txt") {
        const std::string command = environment + "exec " + testsupport::ShellQuote(UZ_CLI_PATH) +
                                    " " + arguments + " </dev/null >" +
                                    testsupport::ShellQuote(m_out.string()) + " 2>" +
                                    testsupport::ShellQuote(m_err.string());
        m_pid = ::fork();
        if (m_pid == 0) {
            ::execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
    }
    ~BackgroundCli() {
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            Wait();
        }
    }
    BackgroundCli(const BackgroundCli&) = delete;
    BackgroundCli& operator=(const BackgroundCli&) = delete;

    void Signal(int signal) const { ::kill(m_pid, signal); }

    // Waits for the end and returns the exit status, or 128 + the signal that ended it.
    CliResult Wait() {
        int status = 0;
        CliResult result;
        if (m_pid > 0 && ::waitpid(m_pid, &status, 0) == m_pid) {
            result.Status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        m_pid = -1;
        result.Out = testsupport::ReadFileBytes(m_out);
        result.Err = testsupport::ReadFileBytes(m_err);
        return result;
    }

private:
    std::filesystem::path m_out;
    std::filesystem::path m_err;
    pid_t m_pid = -1;
};

} // namespace clitest
