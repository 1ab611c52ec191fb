#pragma once

namespace cli {

// Ctrl-C (SIGINT) and SIGTERM ask the job to stop. The first asks it to stop after the file
// in work, the second to give up the file in work at once (its temporary files are removed
// on the way out), a third ends the process with the signal's default action. SIGXFSZ is
// ignored, so a write beyond the file-size limit fails with "File too large" instead of
// killing the process.
void InstallStopSignals();

// How many stop signals have arrived so far.
int StopSignalCount();

} // namespace cli
