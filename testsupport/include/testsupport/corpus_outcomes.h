#pragma once

#include <filesystem>
#include <span>

namespace testsupport {

// What the primary library makes of a corpus file opened with the empty password.
enum class CorpusOutcome {
    Loads,          // the cross-reference data holds
    LoadsByRebuild, // loads only after the damaged-file scan rebuilt the object table
    NeedsPassword,  // encrypted with a user password (load answers 1)
    NotReadable,    // no usable structure at all (load answers 2)
};

// One row per file of the corpus folders "peer" and "real".
struct CorpusFileOutcome {
    const char* Subfolder;
    const char* File;
    CorpusOutcome Outcome;
    bool Encrypted;
    const char* UserPassword; // opens a NeedsPassword file; empty for the others
    int Pages;                // page count of a file that loads with the empty password
};

// The expected outcome of every corpus file, so that a file that starts failing fails a test
// instead of being skipped.
std::span<const CorpusFileOutcome> CorpusOutcomes();

// The row of a corpus file by its path; nullptr for a file the table does not know.
const CorpusFileOutcome* CorpusOutcomeOf(const std::filesystem::path& file);

// True when the primary library loads the file with the empty password (encrypted or not).
bool OpensWithEmptyPassword(const CorpusFileOutcome& outcome);

// True when the job runs the libraries on the file: it opens with the empty password and is
// not encrypted. The job copies every other file unchanged.
bool JobRewrites(const CorpusFileOutcome& outcome);

// The start of the error the secondary library raises when it refuses to load a corpus file;
// nullptr for a file it loads. The job keeps the source on that library's roads.
const char* SecondaryRefusalOf(const std::filesystem::path& file);

} // namespace testsupport
