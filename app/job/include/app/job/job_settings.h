#pragma once

#include <string>

namespace app {

// The enumerators carry the numbers of the wizard's choices, so that a page can store the
// index of its checked button as it is.

enum class SourceMode {
    File = 0,   // a single PDF file
    Folder = 1, // a folder of PDF files
};

enum class PasswordChoice {
    OneForAll = 1, // one password for all files
    EachFile = 2,  // each file its own password
    Skip = 3,      // skip passwords
};

enum class Algorithm {
    Flate = 1,        // "Flate"
    RunLength = 2,    // "RunLength"
    Extreme = 3,      // "Extreme"
    UltraExtreme = 4, // "Ultra Extreme"
    Smallest = 5,     // "Smallest": the primary library's compact PDF 1.5 writer
};

enum class Level {
    Default = 1, // "Default"
    Fastest = 2, // "Fastest"
    Maximum = 3, // "Maximum"
    None = 4,    // "None"
};

// How hard "Smallest" works on each stream: the strongest deflate level, or that and Zopfli.
enum class Effort {
    Normal,
    Max,
};

// What happens when a destination file exists already.
enum class ExistingPolicy {
    Skip = 0,
    Overwrite = 1,
    Ask = 2,
};

// The job as the wizard pages describe it; one instance for the whole run. Paths are UTF-8,
// folders are stored without a trailing separator.
struct JobSettings {
    app::SourceMode SourceMode = SourceMode::File;
    std::string SourceFile;     // full path of the single source PDF
    std::string SourceFolder;   // source folder
    std::string OutputLocation; // output file (single) or output folder (folder mode)
    app::PasswordChoice PasswordChoice = PasswordChoice::EachFile;
    std::string Password; // text of the security page's password box
    app::Algorithm Algorithm = Algorithm::Extreme;
    app::Level Level = Level::Maximum;
    bool SuppressPopups = false; // "Suppress all pop up dialogs in the conversion"
    bool ShowReport = true;      // "Show compression report when finish"
    bool AvoidExpansion = true;  // "Avoid unexpected expansion"
    app::ExistingPolicy ExistingPolicy = ExistingPolicy::Overwrite;
    app::Effort Effort = Effort::Normal; // "Smallest" only
    // Rewrite signed sources too, which breaks their signatures. Only the command line's
    // --allow-unsigning sets it; otherwise a signed source is copied unchanged.
    bool AllowUnsigning = false;
};

// The algorithm that runs for each file: the chosen one for a single file; a folder job runs
// "Smallest" on every file when it is chosen, else "Extreme".
Algorithm FileAlgorithm(const JobSettings& settings);

// True for the algorithms whose work is done by the primary library: the job shows their file
// progress under an overall position and the error hook may take their failures.
bool UsesPrimaryLibrary(Algorithm algorithm);

// Level "None" asks for stored streams, which are rarely smaller than the source, so it
// clears "Avoid unexpected expansion" (and the options page disables the box). False for
// such a level: the expansion guard cannot stay on.
bool LevelAllowsExpansionGuard(Level level);

// Selects `level`, clearing AvoidExpansion when the level does not allow the guard.
void SelectLevel(JobSettings& settings, Level level);

} // namespace app
