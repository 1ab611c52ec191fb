#pragma once

#include <cstddef>
#include <cstdint>
#include <istream>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace pdfalt {

// An in-memory byte stream as the filters hand it out. The caller owns it; reading starts at
// position 0.
using TkvMemoryStream = std::stringstream;

// Every byte of `source` from position 0.
std::string ReadWholeStream(std::istream& source);
// A new memory stream holding `bytes`, positioned at 0.
std::unique_ptr<TkvMemoryStream> MakeMemoryStream(std::string bytes);

// Compression level codes of TkvCompression: 0 none, 1 fastest, 2 default, 3 maximum.
inline constexpr int kLevelNone = 0;
inline constexpr int kLevelFastest = 1;
inline constexpr int kLevelDefault = 2;
inline constexpr int kLevelMaximum = 3;

// Base of the stream filters. The stream forms read their source from its start and return a
// new memory stream that the caller owns, or nullptr where a filter has no such operation. The
// string forms wrap the data in a memory stream, call the stream form and return its bytes (an
// empty string where the stream form gives nullptr). Decoders raise the typed errors of
// errors.h on malformed data.
class TkvFilter {
public:
    virtual ~TkvFilter() = default;

    // Encodes with a compression level code (0..3); the base has none and returns nullptr.
    virtual std::unique_ptr<TkvMemoryStream> EncodeStreamLevel(std::istream& source, int level);
    virtual std::string EncodeStringLevel(std::string_view data, int level);
    // Encodes without a level; the base returns nullptr.
    virtual std::unique_ptr<TkvMemoryStream> EncodeStream(std::istream& source);
    virtual std::string EncodeString(std::string_view data);
    // Decodes the whole source.
    virtual std::unique_ptr<TkvMemoryStream> DecodeStream(std::istream& source) = 0;
    virtual std::string DecodeString(std::string_view data);
};

// Filter identifiers; their numeric values are part of the format of the filter lists.
enum class TkvDecodeFilter : std::uint8_t {
    ftASCIIHexDecode = 0,
    ftASCII85Decode = 1,
    ftFlateDecode = 2,
    ftRunLengthDecode = 3,
    ftLZWDecode = 4,
    ftCCITTFaxDecode = 5,
    ftDCTDecode = 6,
};
using TkvDecodeFilters = std::vector<TkvDecodeFilter>;

// Largest number of bytes one decoder may produce from one stream. Decoders check it before
// they grow their output, so a small stream that expands without end (a decompression bomb)
// raises EDecodeMemoryLimitError instead of exhausting memory. The default is 1 GiB; tests and
// fuzz targets lower it. The library runs on one thread, so this is a plain process setting.
std::size_t MaxDecodedSize();
void SetMaxDecodedSize(std::size_t bytes);
inline constexpr std::size_t kDefaultMaxDecodedSize = std::size_t{1} << 30;

// Raises EDecodeMemoryLimitError when `size` bytes would pass MaxDecodedSize().
void CheckDecodedSize(std::size_t size);

// The identifier of a /Filter name given with its "/" ("/FlateDecode", "/A85"). Any other name,
// the other abbreviations included, raises EUnsupportedFilterError "Unsupported filter (%s)".
TkvDecodeFilter FilterFromName(std::string_view name);

// The identifiers of a list of /Filter names, in order (FilterFromName on each). The adapter
// that takes a /Filter object (a name or an array of names, else EUnexpectedFilterObject)
// lives with the object model.
TkvDecodeFilters FilterList(const std::vector<std::string>& names);

// Decodes `data` with one filter, stream form: trailing LF and CR bytes are removed first and,
// for ASCIIHex, ">" is appended when the data does not end with it. CCITTFax and DCT data come
// back unchanged; an identifier above 6 raises EUnsupportedFilterError "Unsupported filter".
// Returns a new stream that the caller owns.
std::unique_ptr<TkvMemoryStream> DecodeOne(TkvDecodeFilter filter, std::istream& data);

// String form of DecodeOne, used when the writer removes filters: the same trimming and ">"
// rule; DCT data comes back unchanged; CCITTFax and unknown identifiers raise
// EUnsupportedFilterError "Unsupported filter".
std::string DecodeOneString(TkvDecodeFilter filter, std::string_view data);

// Decodes `data` through every filter of the list in order, skipping DCT (DecodeOne for each
// step). An empty list gives a plain copy. Returns a new stream that the caller owns.
std::unique_ptr<TkvMemoryStream> DecodeChain(std::istream& data, const TkvDecodeFilters& filters);
// Byte form of DecodeChain, for readers that hold stream data as a string.
std::string DecodeChainString(std::string_view data, const TkvDecodeFilters& filters);

// Compresses for the writer: method 0 Flate at level code `level` (0..3), method 1 RunLength
// (the level is not used). Any other method returns `data` unchanged.
std::string CompressString(int method, std::string_view data, int level);

// ASCII armour for the writer: kind 0 ASCIIHex, kind 1 ASCII85. Any other kind returns `data`
// unchanged.
std::string ArmourString(int kind, std::string_view data);

} // namespace pdfalt
