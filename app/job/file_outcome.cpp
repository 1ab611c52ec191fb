/*
 * Gives each algorithm its report name; Extreme and any value outside the enumerators reach the
 * final "extreme".
 */
#include "app/job/file_outcome.h"

namespace app {

std::string AlgorithmName(Algorithm algorithm) {
    switch (algorithm) {
    case Algorithm::Flate:
        return "flate";
    case Algorithm::RunLength:
        return "runlength";
    case Algorithm::UltraExtreme:
        return "ultra";
    case Algorithm::Smallest:
        return "smallest";
    case Algorithm::Extreme:
        break;
    }
    return "extreme";
}

} // namespace app
