#include "app/job/file_outcome.h"

namespace app {

std::string AlgorithmName(int sourceMode, int algorithm) {
    if (sourceMode == 1) {
        return "extreme";
    }
    switch (algorithm) {
    case 1:
        return "flate";
    case 2:
        return "runlength";
    case 4:
        return "ultra";
    default:
        return "extreme";
    }
}

} // namespace app
