#pragma once

// The pixel-row layout of an image XObject, read from its dictionary, so that image data
// stored without a predictor can be tried with PNG rows too.

#include "optimize/exact_decode.h"

#include <optional>

namespace pdfcore {

class TPDFDictionary;

// Colors, bits per component and columns of the image that `dictionary` describes; nullopt
// when it is not an image XObject, or when its colour space or sizes are not ones whose
// component count is certain.
std::optional<TPixelRows> ImageRowsOf(const TPDFDictionary& dictionary);

} // namespace pdfcore
