/*
 * Rules derived from the settings: which algorithm a file really gets, which algorithms use the
 * primary library, and how choosing a level turns the expansion guard off.
 */
#include "app/job/job_settings.h"

namespace app {

Algorithm FileAlgorithm(const JobSettings& settings) {
    // A folder job runs every file as Extreme unless Smallest was chosen.
    if (settings.SourceMode == SourceMode::Folder && settings.Algorithm != Algorithm::Smallest) {
        return Algorithm::Extreme;
    }
    return settings.Algorithm;
}

bool UsesPrimaryLibrary(Algorithm algorithm) {
    return algorithm == Algorithm::Extreme || algorithm == Algorithm::UltraExtreme ||
           algorithm == Algorithm::Smallest;
}

bool LevelAllowsExpansionGuard(Level level) {
    return level != Level::None;
}

void SelectLevel(JobSettings& settings, Level level) {
    settings.Level = level;
    if (!LevelAllowsExpansionGuard(level)) {
        settings.AvoidExpansion = false;
    }
}

} // namespace app
