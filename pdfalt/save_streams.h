#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "object_store.h"
#include "objects.h"

namespace pdfalt {

// How the writer treats stream data.
struct TkvStreamSaveSettings {
    bool DecodeFilters = false;  // undo every leading filter we can decode
    bool Compress = false;       // (re)compress with Method at Level
    std::uint8_t Method = 0;     // 0 Flate, 1 RunLength; any other method compresses nothing
    std::uint8_t Level = 0;      // 0 none, 1 fastest, 2 default, 3 maximum (Flate only)
    bool Armour = false;         // ASCII armour in front of everything else
    std::uint8_t ArmourKind = 0; // 0 ASCIIHex, 1 ASCII85; any other kind armours nothing
};

// The /Filter name of a compression method or an armour kind; empty for an unknown one.
std::string_view CompressionFilterName(std::uint8_t method);
std::string_view ArmourFilterName(std::uint8_t kind);

// A stream as it is written: a new dictionary and the data, not yet encrypted.
struct TkvPreparedStream {
    std::unique_ptr<TkvPDFDictObject> Dict;
    std::string Data;
};

// Works on a clone of the stream's dictionary and a copy of its data; the stream itself is not
// changed.
//
// Decoding (DecodeFilters): while the first filter is /ASCIIHexDecode, /ASCII85Decode,
// /FlateDecode, /RunLengthDecode or /LZWDecode, the data is decoded with it and the filter is
// removed together with its decode parameters. A /Predictor in those parameters is undone as
// well; a filter whose parameters we cannot honour (an unknown predictor, TIFF prediction of
// fewer than 8 bits, LZW without early change) stops the decoding and stays, so the data never
// loses a step its remaining filters need. A decoder error (errors.h) propagates.
//
// Compression: not for a lone /DCTDecode, /JBIG2Decode, /CCITTFaxDecode or method's own filter,
// nor for a filter array holding /FlateDecode, /RunLengthDecode or /CCITTFaxDecode; otherwise
// the data is compressed and the method's filter put in front. Armour works the same way unless
// the armour's filter is already first.
//
// Decode parameters (/DecodeParms, or /DP when that is the key used) always stay aligned with
// the filters: a filter put in front of others gets a null entry, so a parameter dictionary of
// a single filter turns into an array; parameters of decoded filters disappear, and the key is
// removed when no parameters are left. /Length is always the size of the written data.
//
// A /Filter that is neither a name nor an array (after resolving) raises
// EUnexpectedObjectError "Unexpected filter object, found (%s)" with the kind name.
TkvPreparedStream PrepareStream(const TkvPDFStreamObject& stream, const TkvPDFObjectStore& store,
                                const TkvStreamSaveSettings& settings);

// Undoes the predictor named by a Flate or LZW parameter dictionary (`params` may be nullptr):
// TIFF predictor 2 for 8- and 16-bit components and the PNG predictors 10 to 15, with
// /Colors, /BitsPerComponent and /Columns. /Predictor 1 or none gives the data unchanged.
// nullopt when the parameters name something we cannot undo exactly (other predictors,
// out-of-range values, TIFF with fewer than 8 bits) or a PNG row carries an unknown type byte.
std::optional<std::string> UndoPredictor(std::string_view data, const TkvPDFDictObject* params,
                                         const TkvPDFObjectStore& store);

} // namespace pdfalt
