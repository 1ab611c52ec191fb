/*
 * Maps /Filter names to TkvDecodeFilter identifiers, builds one decoder per identifier and runs a
 * single decode or a chain, each through DecodeTrimmed. DecodeTrimmed passes image data through,
 * strips trailing CR and LF, and completes ASCIIHex data with ">". The TkvFilter base supplies
 * string forms that wrap the data in a memory stream and call the virtual stream form. A subclass
 * whose stream form calls its own string form must therefore override that string form as well.
 * The decoded-size limit is kept here as process-wide state.
 */
#include "filters/filter.h"

#include <iterator>

#include "filters/ascii85.h"
#include "filters/ascii_hex.h"
#include "filters/flate.h"
#include "filters/lzw.h"
#include "filters/run_length.h"
#include "pdfalt/errors.h"

namespace pdfalt {
namespace {

// CheckDecodedSize reads this on every call, so a value set through SetMaxDecodedSize applies to
// the next check in any filter.
std::size_t g_maxDecodedSize = kDefaultMaxDecodedSize;

struct FilterName {
    std::string_view Name;
    TkvDecodeFilter Filter;
};

// "/A85" is the only abbreviation the library accepts; "/AHx", "/Fl", "/RL", "/LZW", "/CCF"
// and "/DCT" are refused like any unknown name.
constexpr FilterName kFilterNames[] = {
    {"/ASCIIHexDecode", TkvDecodeFilter::ftASCIIHexDecode},
    {"/ASCII85Decode", TkvDecodeFilter::ftASCII85Decode},
    {"/A85", TkvDecodeFilter::ftASCII85Decode},
    {"/FlateDecode", TkvDecodeFilter::ftFlateDecode},
    {"/RunLengthDecode", TkvDecodeFilter::ftRunLengthDecode},
    {"/LZWDecode", TkvDecodeFilter::ftLZWDecode},
    {"/CCITTFaxDecode", TkvDecodeFilter::ftCCITTFaxDecode},
    {"/DCTDecode", TkvDecodeFilter::ftDCTDecode},
};

// Trailing end-of-line bytes belong to the stream's layout, not to its data.
std::string_view TrimLineEnds(std::string_view data) {
    // Example: "3C3E>\r\n\n" loses all three end bytes and keeps "3C3E>"; data made only of CR and
    // LF becomes empty.
    while (!data.empty() && (data.back() == '\n' || data.back() == '\r')) {
        data.remove_suffix(1);
    }
    return data;
}

// CCITTFax, DCT and any value outside the enumeration get nullptr, which DecodeTrimmed turns into
// EUnsupportedFilterError.
std::unique_ptr<TkvFilter> MakeDecoder(TkvDecodeFilter filter) {
    switch (filter) {
    case TkvDecodeFilter::ftASCIIHexDecode:
        return std::make_unique<TkvAsciiHexFilter>();
    case TkvDecodeFilter::ftASCII85Decode:
        return std::make_unique<TkvAscii85Filter>();
    case TkvDecodeFilter::ftFlateDecode:
        return std::make_unique<TkvFlateFilter>();
    case TkvDecodeFilter::ftRunLengthDecode:
        return std::make_unique<TkvRLEFilter>();
    case TkvDecodeFilter::ftLZWDecode:
        return std::make_unique<TkvLZWFilter>();
    default:
        return nullptr;
    }
}

// Shared by both dispatch forms: trims, completes ASCIIHex data and decodes. The stream form
// hands CCITTFax data back unchanged; the string form refuses it.
std::string DecodeTrimmed(TkvDecodeFilter filter, std::string_view data, bool ccittPassesThrough) {
    // The pass-through test runs before MakeDecoder, so DCT data (and CCITTFax data in the stream
    // form) never raises and keeps its trailing line ends.
    if (filter == TkvDecodeFilter::ftDCTDecode ||
        (ccittPassesThrough && filter == TkvDecodeFilter::ftCCITTFaxDecode)) {
        return std::string(data);
    }
    const std::unique_ptr<TkvFilter> decoder = MakeDecoder(filter);
    if (decoder == nullptr) {
        throw EUnsupportedFilterError("Unsupported filter");
    }
    const std::string_view trimmed = TrimLineEnds(data);
    // The empty test comes first, so back() is never called on an empty view. Example: "4142\r\n"
    // trims to "4142", gets ">" and decodes to "AB"; "4142>\n" trims to "4142>" and is decoded as
    // it stands.
    if (filter == TkvDecodeFilter::ftASCIIHexDecode && (trimmed.empty() || trimmed.back() != '>')) {
        std::string completed(trimmed);
        completed.push_back('>');
        return decoder->DecodeString(completed);
    }
    return decoder->DecodeString(trimmed);
}

} // namespace

// clear() resets the fail and end-of-file flags a previous read may have left, so the seek to 0
// succeeds and a stream already read to its end is read again in full.
std::string ReadWholeStream(std::istream& source) {
    source.clear();
    source.seekg(0);
    return std::string(std::istreambuf_iterator<char>(source), std::istreambuf_iterator<char>());
}

std::unique_ptr<TkvMemoryStream> MakeMemoryStream(std::string bytes) {
    return std::make_unique<TkvMemoryStream>(std::move(bytes),
                                             std::ios::in | std::ios::out | std::ios::binary);
}

std::unique_ptr<TkvMemoryStream> TkvFilter::EncodeStreamLevel(std::istream&, int) {
    return nullptr;
}

std::string TkvFilter::EncodeStringLevel(std::string_view data, int level) {
    std::istringstream source{std::string(data)};
    const auto result = EncodeStreamLevel(source, level);
    return result == nullptr ? std::string() : result->str();
}

std::unique_ptr<TkvMemoryStream> TkvFilter::EncodeStream(std::istream&) {
    return nullptr;
}

std::string TkvFilter::EncodeString(std::string_view data) {
    std::istringstream source{std::string(data)};
    const auto result = EncodeStream(source);
    return result == nullptr ? std::string() : result->str();
}

// Both a nullptr stream and empty output come back as an empty string, so callers cannot tell them
// apart here.
std::string TkvFilter::DecodeString(std::string_view data) {
    std::istringstream source{std::string(data)};
    const auto result = DecodeStream(source);
    return result == nullptr ? std::string() : result->str();
}

std::size_t MaxDecodedSize() {
    return g_maxDecodedSize;
}

void SetMaxDecodedSize(std::size_t bytes) {
    g_maxDecodedSize = bytes;
}

// The test is strictly greater: with the 1 GiB default, a size of exactly 1073741824 bytes passes
// and one byte more raises.
void CheckDecodedSize(std::size_t size) {
    if (size > g_maxDecodedSize) {
        throw EDecodeMemoryLimitError(
            FormatMessage("Decoded stream data exceeds the limit of %zu bytes", g_maxDecodedSize));
    }
}

// A linear search with exact, case-sensitive matching, so "/flatedecode", or "FlateDecode" without
// the slash, raises.
TkvDecodeFilter FilterFromName(std::string_view name) {
    for (const auto& entry : kFilterNames) {
        if (entry.Name == name) {
            return entry.Filter;
        }
    }
    // The name goes into the message as text; a NUL inside it would cut it short, so we
    // format around a copy whose NUL bytes are replaced.
    std::string printable(name);
    for (char& c : printable) {
        if (c == '\0') {
            c = '?';
        }
    }
    throw EUnsupportedFilterError(FormatMessage("Unsupported filter (%s)", printable.c_str()));
}

// The first unknown name raises from FilterFromName, so no partial list is returned.
TkvDecodeFilters FilterList(const std::vector<std::string>& names) {
    TkvDecodeFilters filters;
    filters.reserve(names.size());
    for (const auto& name : names) {
        filters.push_back(FilterFromName(name));
    }
    return filters;
}

std::unique_ptr<TkvMemoryStream> DecodeOne(TkvDecodeFilter filter, std::istream& data) {
    return MakeMemoryStream(DecodeTrimmed(filter, ReadWholeStream(data), true));
}

std::string DecodeOneString(TkvDecodeFilter filter, std::string_view data) {
    return DecodeTrimmed(filter, data, false);
}

std::unique_ptr<TkvMemoryStream> DecodeChain(std::istream& data, const TkvDecodeFilters& filters) {
    return MakeMemoryStream(DecodeChainString(ReadWholeStream(data), filters));
}

// Each step decodes the previous step's output, so the list is applied first to last;
// {ftASCIIHexDecode, ftFlateDecode} unhexes and then inflates. Each step trims trailing CR and LF
// again, now from the previous decoder's output.
std::string DecodeChainString(std::string_view data, const TkvDecodeFilters& filters) {
    std::string result(data);
    for (const TkvDecodeFilter filter : filters) {
        if (filter != TkvDecodeFilter::ftDCTDecode) {
            result = DecodeTrimmed(filter, result, true);
        }
    }
    return result;
}

// A Flate level outside 0..3 raises EZCompressionError from the level mapping.
std::string CompressString(int method, std::string_view data, int level) {
    switch (method) {
    case 0:
        return TkvFlateFilter().EncodeStringLevel(data, level);
    case 1:
        return TkvRLEFilter().EncodeString(data);
    default:
        return std::string(data);
    }
}

std::string ArmourString(int kind, std::string_view data) {
    switch (kind) {
    case 0:
        return TkvAsciiHexFilter().EncodeString(data);
    case 1:
        return TkvAscii85Filter().EncodeString(data);
    default:
        return std::string(data);
    }
}

} // namespace pdfalt
