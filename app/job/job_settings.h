#pragma once

#include <string>

namespace app {

// The job as the wizard pages describe it; one instance for the whole run. Paths are UTF-8,
// folders are stored without a trailing separator.
struct JobSettings {
    int SourceMode = 0;          // 0 = a single PDF file, 1 = a folder of PDF files
    std::string SourceFile;      // full path of the single source PDF
    std::string SourceFolder;    // source folder
    std::string OutputLocation;  // output file (single) or output folder (folder mode)
    int PasswordChoice = 2;      // 1 = one for all, 2 = each file its own, 3 = skip passwords
    std::string Password;        // text of the security page's password box
    int Algorithm = 3;           // 1 "Flate", 2 "RunLength", 3 "Extreme", 4 "Ultra Extreme"
    int Level = 3;               // 1 "Default", 2 "Fastest", 3 "Maximum", 4 "None"
    bool SuppressPopups = false; // "Suppress all pop up dialogs in the conversion"
    bool ShowReport = true;      // "Show compression report when finish"
    bool AvoidExpansion = true;  // "Avoid unexpected expansion"
    int ExistingPolicy = 1;      // destination exists: 0 = skip, 1 = overwrite, 2 = ask
};

} // namespace app
