#pragma once

#include <string>
#include <vector>

#include <sys/types.h>

namespace platform {

// Starts `program`, looked up in PATH like a shell would, with `arguments` as its argv[1..].
// No shell stands between: every argument reaches the program as it is, whatever quotes,
// "$(...)" or spaces it holds. The program reads nothing and its output is discarded.
// Returns its process id, or -1 when it could not be started (not found, not executable).
pid_t StartProgram(const std::string& program, const std::vector<std::string>& arguments);

// Waits for a program StartProgram started; its exit status, or -1 when it did not exit
// normally (a signal ended it) or is not a child of this process.
int WaitForProgram(pid_t process);

// Hands the file at `path` to the desktop's opener (xdg-open), which shows it in the program
// associated with its type. Returns at once; the opener's outcome does not concern the caller,
// and a background thread collects it when it ends. False when the opener could not be started.
bool OpenWithAssociatedProgram(const std::string& path);

} // namespace platform
