#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace pdfcore {

// Decode parameters of a Flate filter, from its /DecodeParms dictionary. Numbers are the stored
// values rounded to the nearest integer; an absent or non-numeric key keeps the default.
struct TPDFFlateParms {
    std::int32_t Predictor = 1;        // /Predictor: 1 none, 2 TIFF, 10..15 PNG rows
    std::int32_t Colors = 1;           // /Colors: components per pixel
    std::int32_t BitsPerComponent = 8; // /BitsPerComponent
    std::int32_t Columns = 1;          // /Columns: pixels per row
};

// Decode parameters of an LZW filter: the predictor fields plus /EarlyChange. Early change is
// on exactly when EarlyChange equals 1.
struct TPDFLZWParms : TPDFFlateParms {
    std::int32_t EarlyChange = 1;
};

// Undoes the predictor described by `parms` on decoded Flate or LZW data.
// - Predictor below 2: the data unchanged.
// - Predictor 2: TIFF horizontal differencing of every row, for any /BitsPerComponent from 1 to
//   16 (16-bit samples are big-endian) and any number of colours; wider samples leave the rows
//   as they are.
// - Predictors 3 to 9: rows unchanged.
// - Predictor 10 and above: PNG rows, each led by its filter type byte (0 None, 1 Sub, 2 Up,
//   3 Average, 4 Paeth; other types leave the row unchanged). The type bytes are removed.
// The output is the whole rows joined; a trailing partial row is dropped. When /Colors,
// /BitsPerComponent or /Columns is zero or negative there is no row to speak of and the data
// is returned unchanged.
std::string RemovePredictor(std::string data, const TPDFFlateParms& parms);

// The PNG Paeth predictor of a byte from its left, upper and upper-left neighbours.
std::uint8_t PngPaethPredictor(int left, int up, int upLeft);

} // namespace pdfcore
