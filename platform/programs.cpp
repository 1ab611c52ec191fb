/*
 * Starts other programs with posix_spawnp and collects their exit status. StartProgram first
 * builds file actions that point the child's standard input, output and error at /dev/null, then
 * an argv of the program name followed by the arguments, and spawns with the current environment.
 * WaitForProgram takes a process id that StartProgram returned. OpenWithAssociatedProgram combines
 * the two, but waits on a detached thread so that its caller returns at once.
 */
#include "platform/programs.h"

#include <cerrno>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <thread>

extern char** environ;

namespace platform {
namespace {

// posix_spawn's file actions, freed however StartProgram returns.
class FileActions {
public:
    // m_ok records whether init succeeded, so the destructor destroys only an initialised object
    // and SilenceStandardStreams refuses to add to one that is not.
    FileActions() { m_ok = posix_spawn_file_actions_init(&m_actions) == 0; }
    ~FileActions() {
        if (m_ok) {
            posix_spawn_file_actions_destroy(&m_actions);
        }
    }
    FileActions(const FileActions&) = delete;
    FileActions& operator=(const FileActions&) = delete;

    // Points standard input, output and error at /dev/null.
    bool SilenceStandardStreams() {
        // The && chain stops at the first failed open action, and StartProgram then returns -1
        // without spawning anything.
        return m_ok &&
               posix_spawn_file_actions_addopen(&m_actions, 0, "/dev/null", O_RDONLY, 0) == 0 &&
               posix_spawn_file_actions_addopen(&m_actions, 1, "/dev/null", O_WRONLY, 0) == 0 &&
               posix_spawn_file_actions_addopen(&m_actions, 2, "/dev/null", O_WRONLY, 0) == 0;
    }
    const posix_spawn_file_actions_t* Get() const { return &m_actions; }

private:
    posix_spawn_file_actions_t m_actions{};
    bool m_ok = false;
};

} // namespace

pid_t StartProgram(const std::string& program, const std::vector<std::string>& arguments) {
    FileActions actions;
    if (!actions.SilenceStandardStreams()) {
        return -1;
    }
    // The words are copied because argv needs non-const char*; argv points into `words`, which
    // must outlive the spawn call. For example, "xdg-open" with {"a.pdf"} gives argv {"xdg-open",
    // "a.pdf", nullptr}.
    std::vector<std::string> words;
    words.reserve(arguments.size() + 1);
    words.push_back(program);
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& word : words) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);
    pid_t process = -1;
    // posix_spawnp answers an error number rather than -1, so any nonzero answer counts as not
    // started.
    if (posix_spawnp(&process, program.c_str(), actions.Get(), nullptr, argv.data(), environ) !=
        0) {
        return -1;
    }
    return process;
}

int WaitForProgram(pid_t process) {
    if (process <= 0) {
        return -1; // waitpid would wait for any child, or a whole process group
    }
    int status = 0;
    pid_t waited = -1;
    // A signal that interrupts waitpid (EINTR) only restarts the wait.
    do {
        waited = waitpid(process, &status, 0);
    } while (waited == -1 && errno == EINTR);
    // A waitpid failure such as "not a child" (ECHILD) leaves waited at -1; a child ended by a
    // signal fails WIFEXITED; both give -1.
    if (waited != process || !WIFEXITED(status)) {
        return -1;
    }
    return WEXITSTATUS(status);
}

bool OpenWithAssociatedProgram(const std::string& path) {
    const pid_t opener = StartProgram("xdg-open", {path});
    if (opener == -1) {
        return false;
    }
    // The detached thread reaps the opener when it ends so that it does not stay behind as a
    // zombie; its exit status is dropped.
    std::thread([opener] { WaitForProgram(opener); }).detach();
    return true;
}

} // namespace platform
