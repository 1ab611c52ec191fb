/*
 * Prepares a stream for writing under the save settings. PrepareStream copies the stream's
 * dictionary and data and, when a step may touch filters, reads /Filter and its decode parameters
 * into a TFilterChain of resolved clones. It then decodes from the front of the chain while the
 * front filter is decodable, compresses unless the remaining filters rule it out, and armours the
 * data. Each new filter goes in front of the chain. The chain is written back only when a step
 * changed it, while /Length is set from the final data in every case. After Flate or LZW decoding,
 * PNG or TIFF prediction is undone from the decode parameters.
 */
#include "save_streams.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <vector>

#include "filters/filter.h"
#include "pdfalt/errors.h"

namespace pdfalt {
namespace {

// The filters the decode step may remove; any other name at the front stops decoding and stays in
// the chain with everything after it.
constexpr std::array<std::string_view, 5> kDecodableNames = {
    "/ASCIIHexDecode", "/ASCII85Decode", "/FlateDecode", "/RunLengthDecode", "/LZWDecode"};

bool IsDecodableName(std::string_view name) {
    return std::find(kDecodableNames.begin(), kDecodableNames.end(), name) != kDecodableNames.end();
}

// The filters of a stream with their decode parameters, aligned entry by entry. Values are
// resolved clones, so editing the chain never touches the document.
struct TFilterChain {
    std::vector<std::unique_ptr<TkvPDFObject>> Filters;
    std::vector<std::unique_ptr<TkvPDFObject>> Params; // nullptr: no parameters
    bool IsArray = false;                              // /Filter was (or becomes) an array
    std::string ParamsKey = "/DecodeParms";            // the key the parameters came under

    // An entry that is not a name, such as the null put in for an unresolvable array entry, gives
    // an empty name. That never counts as decodable, so it stops decoding there.
    std::string NameAt(std::size_t index) const {
        const auto* name = As<TkvPDFNameObject>(Filters[index].get());
        return name != nullptr ? name->Name : std::string();
    }
    bool Holds(std::string_view name) const {
        for (std::size_t i = 0; i < Filters.size(); ++i) {
            if (NameAt(i) == name) {
                return true;
            }
        }
        return false;
    }
};

// A missing value and an explicit null both come back as nullptr, so callers treat them alike.
std::unique_ptr<TkvPDFObject> ResolvedClone(const TkvPDFObjectStore& store, TkvPDFObject* value) {
    TkvPDFObject* resolved = store.Resolve(value);
    if (resolved == nullptr || resolved->Kind == TkvObjectKind::Null) {
        return nullptr;
    }
    return resolved->Clone();
}

// A /Filter given as a name leaves IsArray false; one given as an array is written back as an
// array, even with one entry.
TFilterChain ReadChain(const TkvPDFDictObject& dict, const TkvPDFObjectStore& store) {
    TFilterChain chain;
    TkvPDFObject* filter = store.Resolve(dict.Find("/Filter"));
    if (filter == nullptr || filter->Kind == TkvObjectKind::Null) {
        return chain;
    }
    if (filter->Kind == TkvObjectKind::Name) {
        chain.Filters.push_back(filter->Clone());
    } else if (const auto* array = As<TkvPDFArrayObject>(filter)) {
        chain.IsArray = true;
        for (const auto& item : array->Items) {
            auto clone = ResolvedClone(store, item.get());
            // Entries that resolve to nothing are held as null objects, so filters and parameters
            // stay aligned index by index.
            chain.Filters.push_back(clone ? std::move(clone)
                                          : std::make_unique<TkvPDFNullObject>());
        }
    } else {
        // Any other /Filter value stops preparing this stream by throwing.
        throw EUnexpectedObjectError(
            FormatMessage("Unexpected filter object, found (%s)", KindName(filter->Kind)));
    }
    // Every filter gets a parameter slot before any parameters are read; nullptr stands for none.
    chain.Params.resize(chain.Filters.size());

    TkvPDFObject* params = dict.Find("/DecodeParms");
    // /DecodeParms wins when both keys are present. /DP is used only when /DecodeParms is absent,
    // and its key is remembered so the parameters are written back under it.
    if (params == nullptr && dict.Find("/DP") != nullptr) {
        params = dict.Find("/DP");
        chain.ParamsKey = "/DP";
    }
    params = store.Resolve(params);
    // A /Filter array with no entries takes no parameters.
    if (params == nullptr || chain.Filters.empty()) {
        return chain;
    }
    if (const auto* array = As<TkvPDFArrayObject>(params)) {
        // Entries past the filters have no filter to apply to and are dropped.
        for (std::size_t i = 0; i < chain.Params.size() && i < array->Items.size(); ++i) {
            chain.Params[i] = ResolvedClone(store, array->Items[i].get());
        }
    } else if (params->Kind == TkvObjectKind::Dict) {
        // A lone dictionary belongs to the first filter, also when /Filter is an array of one.
        chain.Params[0] = params->Clone();
    }
    return chain;
}

void WriteChain(TFilterChain& chain, TkvPDFDictObject& dict) {
    // If no slot holds parameters, the key is deleted rather than written as an array of nulls.
    const bool hasParams = std::any_of(chain.Params.begin(), chain.Params.end(),
                                       [](const auto& param) { return param != nullptr; });
    if (chain.Filters.empty()) {
        dict.Delete("/Filter");
    } else if (chain.IsArray) {
        auto array = std::make_unique<TkvPDFArrayObject>();
        for (auto& filter : chain.Filters) {
            array->Add(std::move(filter));
        }
        dict.SetObject("/Filter", std::move(array));
    } else {
        // A chain that is not an array and not empty holds exactly one filter: ReadChain gives one
        // for a name, and PutInFront turns any longer chain into an array.
        dict.SetObject("/Filter", std::move(chain.Filters.front()));
    }
    const std::string otherKey = chain.ParamsKey == "/DP" ? "/DecodeParms" : "/DP";
    // The unused key is deleted so the dictionary never keeps both /DecodeParms and /DP.
    dict.Delete(otherKey);
    // For example, a lone /FlateDecode with parameters that was fully decoded leaves no filters,
    // so both /Filter and its parameter key are removed.
    if (chain.Filters.empty() || !hasParams) {
        dict.Delete(chain.ParamsKey);
    } else if (chain.IsArray) {
        auto array = std::make_unique<TkvPDFArrayObject>();
        for (auto& param : chain.Params) {
            array->Add(param ? std::move(param) : std::make_unique<TkvPDFNullObject>());
        }
        dict.SetObject(chain.ParamsKey, std::move(array));
    } else {
        dict.SetObject(chain.ParamsKey, std::move(chain.Params.front()));
    }
}

// With no filter left the new one becomes the whole /Filter, a name; otherwise it goes in
// front of the others in an array.
void PutInFront(TFilterChain& chain, std::string_view name) {
    // For example, with [/FlateDecode] left after decoding, adding /ASCII85Decode gives
    // [/ASCII85Decode /FlateDecode] with an empty parameter slot at index 0. A lone name plus a
    // new filter likewise becomes an array of two.
    chain.IsArray = !chain.Filters.empty();
    chain.Filters.insert(chain.Filters.begin(),
                         std::make_unique<TkvPDFNameObject>(std::string(name)));
    chain.Params.insert(chain.Params.begin(), nullptr);
}

// An integer parameter: `fallback` when absent, nullopt when present but not an integer.
std::optional<std::int64_t> IntegerParam(const TkvPDFDictObject* params,
                                         const TkvPDFObjectStore& store, std::string_view key,
                                         std::int64_t fallback) {
    // With no parameter dictionary, every key takes its fallback.
    if (params == nullptr) {
        return fallback;
    }
    TkvPDFObject* value = store.Resolve(params->Find(key));
    if (value == nullptr || value->Kind == TkvObjectKind::Null) {
        return fallback;
    }
    if (const auto* integer = As<TkvPDFIntegerObject>(value)) {
        return integer->Value;
    }
    if (const auto* integer = As<TkvPDFInt64Object>(value)) {
        return integer->Value;
    }
    // A real number or any other kind makes the whole predictor undo fail instead of guessing a
    // value.
    return std::nullopt;
}

std::uint8_t Paeth(int left, int above, int upperLeft) {
    // Returns whichever neighbour lies closest to left + above - upperLeft, with ties going to
    // left and then to above. For example, left 10, above 20 and upperLeft 15 give estimate 15 and
    // distances 5, 5 and 0, so 15 is returned.
    const int estimate = left + above - upperLeft;
    const int toLeft = std::abs(estimate - left);
    const int toAbove = std::abs(estimate - above);
    const int toUpperLeft = std::abs(estimate - upperLeft);
    if (toLeft <= toAbove && toLeft <= toUpperLeft) {
        return static_cast<std::uint8_t>(left);
    }
    return static_cast<std::uint8_t>(toAbove <= toUpperLeft ? above : upperLeft);
}

// Each row is one type byte followed by up to rowBytes data bytes, and a short last row is decoded
// as far as it goes. The type bytes are not copied to the output, and the row above the first is
// taken as zeros.
std::optional<std::string> UndoPng(std::string_view data, std::size_t rowBytes,
                                   std::size_t pixelBytes) {
    std::string out;
    out.reserve(data.size());
    // A row never holds more than the data, so the previous row needs no more room either.
    std::vector<std::uint8_t> previous(std::min(rowBytes, data.size()), 0);
    std::vector<std::uint8_t> row;
    std::size_t pos = 0;
    while (pos < data.size()) {
        const auto type = static_cast<std::uint8_t>(data[pos++]);
        const std::size_t length = std::min(rowBytes, data.size() - pos);
        row.assign(data.begin() + static_cast<std::ptrdiff_t>(pos),
                   data.begin() + static_cast<std::ptrdiff_t>(pos + length));
        pos += length;
        for (std::size_t i = 0; i < length; ++i) {
            // Bytes before the first whole pixel have no left neighbour and use 0.
            const int left = i >= pixelBytes ? row[i - pixelBytes] : 0;
            const int above = previous[i];
            const int upperLeft = i >= pixelBytes ? previous[i - pixelBytes] : 0;
            int add = 0;
            switch (type) {
            case 0:
                break;
            case 1:
                add = left;
                break;
            case 2:
                add = above;
                break;
            case 3:
                // The average rounds down: left 3 and above 4 add 3.
                add = (left + above) / 2;
                break;
            case 4:
                add = Paeth(left, above, upperLeft);
                break;
            default:
                // Any type byte above 4 makes the whole undo fail.
                return std::nullopt;
            }
            // The cast wraps the sum modulo 256: 250 + 10 gives 4.
            row[i] = static_cast<std::uint8_t>(row[i] + add);
        }
        // previous keeps the decoded row as the above values for the next row; a short row
        // overwrites only its first length bytes.
        std::copy(row.begin(), row.end(), previous.begin());
        out.append(row.begin(), row.end());
    }
    return out;
}

// Each component gets the same component one pixel earlier in its row added to it. The loop runs
// left to right, so every sum uses the value already restored. The first pixel of each
// rowBytes-long row stays as it is.
std::string UndoTiff(std::string_view data, std::size_t rowBytes, std::size_t colors,
                     std::size_t componentBytes) {
    std::string out(data);
    const std::size_t step = colors * componentBytes;
    for (std::size_t start = 0; start < out.size(); start += rowBytes) {
        const std::size_t end = std::min(out.size(), start + rowBytes);
        // A sample that would run past the end of its row is left unchanged.
        for (std::size_t i = start + step; i + componentBytes <= end; i += componentBytes) {
            if (componentBytes == 1) {
                out[i] = static_cast<char>(static_cast<std::uint8_t>(out[i]) +
                                           static_cast<std::uint8_t>(out[i - step]));
            } else {
                const auto sample = [&](std::size_t at) {
                    return static_cast<unsigned>(static_cast<std::uint8_t>(out[at]) << 8 |
                                                 static_cast<std::uint8_t>(out[at + 1]));
                };
                // 16-bit samples are read high byte first and summed modulo 65536: 65520 + 32
                // gives 16.
                const unsigned sum = (sample(i) + sample(i - step)) & 0xFFFF;
                out[i] = static_cast<char>(sum >> 8);
                out[i + 1] = static_cast<char>(sum & 0xFF);
            }
        }
    }
    return out;
}

// True when the filter at the front can be decoded with everything its parameters ask for.
bool CanDecodeFront(const TFilterChain& chain, const TkvPDFObjectStore& store) {
    // Only the parameters of Flate and LZW are checked here; every other decodable filter passes.
    const std::string name = chain.NameAt(0);
    if (name != "/FlateDecode" && name != "/LZWDecode") {
        return true;
    }
    const auto* params = As<TkvPDFDictObject>(chain.Params[0].get());
    if (name == "/LZWDecode") {
        // Our LZW decoder always widens its codes one code early, as /EarlyChange 1 says.
        const auto earlyChange = IntegerParam(params, store, "/EarlyChange", 1);
        if (!earlyChange || *earlyChange != 1) {
            return false;
        }
    }
    return true;
}

} // namespace

// Maps the settings' method number to the filter name it produces. Any other number gives an empty
// view, which PrepareStream treats as no compression.
std::string_view CompressionFilterName(std::uint8_t method) {
    switch (method) {
    case 0:
        return "/FlateDecode";
    case 1:
        return "/RunLengthDecode";
    default:
        return {};
    }
}

// Maps the settings' armour kind to its filter name. Any other kind gives an empty view, and no
// armour is applied.
std::string_view ArmourFilterName(std::uint8_t kind) {
    switch (kind) {
    case 0:
        return "/ASCIIHexDecode";
    case 1:
        return "/ASCII85Decode";
    default:
        return {};
    }
}

// All four parameters are read before anything is checked, each with its usual default, and any
// present non-integer gives nullopt. Predictor 1 returns the data unchanged, 2 undoes TIFF
// prediction, and 10 to 15 undo PNG prediction, where each row's own type byte picks the filter.
// Any other predictor fails.
std::optional<std::string> UndoPredictor(std::string_view data, const TkvPDFDictObject* params,
                                         const TkvPDFObjectStore& store) {
    const auto predictor = IntegerParam(params, store, "/Predictor", 1);
    const auto colors = IntegerParam(params, store, "/Colors", 1);
    const auto bits = IntegerParam(params, store, "/BitsPerComponent", 8);
    const auto columns = IntegerParam(params, store, "/Columns", 1);
    if (!predictor || !colors || !bits || !columns) {
        return std::nullopt;
    }
    if (*predictor == 1) {
        return std::string(data);
    }
    // Bounds keep the row arithmetic far from overflow; real images stay well inside them.
    constexpr std::int64_t kMaxColors = 256;
    constexpr std::int64_t kMaxColumns = std::int64_t{1} << 32;
    const bool validBits = *bits == 1 || *bits == 2 || *bits == 4 || *bits == 8 || *bits == 16;
    if (*colors < 1 || *colors > kMaxColors || !validBits || *columns < 1 ||
        *columns > kMaxColumns) {
        return std::nullopt;
    }
    // For example, 3 colours at 8 bits and 100 columns give pixelBits 24, rowBytes (2400 + 7) / 8
    // = 300, and 3 bytes per pixel for PNG. At 1 colour and 1 bit, the pixel size rounds up to 1
    // byte.
    const auto pixelBits = static_cast<std::size_t>(*colors * *bits);
    const std::size_t rowBytes = (pixelBits * static_cast<std::size_t>(*columns) + 7) / 8;
    if (*predictor == 2) {
        // TIFF prediction is only undone for whole-byte components; packed samples fail.
        if (*bits < 8) {
            return std::nullopt;
        }
        return UndoTiff(data, rowBytes, static_cast<std::size_t>(*colors),
                        static_cast<std::size_t>(*bits / 8));
    }
    if (*predictor >= 10 && *predictor <= 15) {
        return UndoPng(data, rowBytes, std::max<std::size_t>(1, (pixelBits + 7) / 8));
    }
    return std::nullopt;
}

TkvPreparedStream PrepareStream(const TkvPDFStreamObject& stream, const TkvPDFObjectStore& store,
                                const TkvStreamSaveSettings& settings) {
    TkvPreparedStream prepared;
    // A stream without a dictionary gets an empty one, so the /Length written at the end always
    // has a dictionary to go in.
    prepared.Dict = stream.Dict ? stream.Dict->CloneAs<TkvPDFDictObject>()
                                : std::make_unique<TkvPDFDictObject>();
    prepared.Data = stream.Data;
    // A stream whose filters no step touches keeps its /Filter as it is, odd values included.
    const bool touchesFilters = settings.DecodeFilters || settings.Compress || settings.Armour;
    // The chain is read only when some step may change it, so a /Filter that ReadChain would
    // reject causes no exception otherwise.
    TFilterChain chain = touchesFilters ? ReadChain(*prepared.Dict, store) : TFilterChain();
    bool changed = false;

    if (settings.DecodeFilters) {
        // Decoding stops at the first filter that is not decodable, or whose parameters ask for
        // more than the decoder does, and leaves that filter and all later ones in place.
        while (!chain.Filters.empty() && IsDecodableName(chain.NameAt(0)) &&
               CanDecodeFront(chain, store)) {
            const auto* params = As<TkvPDFDictObject>(chain.Params[0].get());
            std::string decoded = DecodeOneString(FilterFromName(chain.NameAt(0)), prepared.Data);
            if (chain.NameAt(0) == "/FlateDecode" || chain.NameAt(0) == "/LZWDecode") {
                std::optional<std::string> plain = UndoPredictor(decoded, params, store);
                if (!plain) {
                    // On failure the filter stays in the chain and prepared.Data still holds the
                    // encoded bytes, so the data and the chain keep matching each other.
                    break;
                }
                decoded = std::move(*plain);
            }
            prepared.Data = std::move(decoded);
            chain.Filters.erase(chain.Filters.begin());
            chain.Params.erase(chain.Params.begin());
            changed = true;
        }
    }

    const std::string_view method = CompressionFilterName(settings.Method);
    if (settings.Compress && !method.empty()) {
        bool compress = true;
        // A lone name: image codecs and data already in the chosen method are left alone. With
        // method 0, a stream under /FlateDecode is not compressed again, but one under
        // /RunLengthDecode is.
        if (chain.Filters.size() == 1 && !chain.IsArray) {
            const std::string name = chain.NameAt(0);
            compress = name != "/DCTDecode" && name != "/JBIG2Decode" && name != method &&
                       name != "/CCITTFaxDecode";
        } else if (chain.IsArray) {
            compress = !chain.Holds("/FlateDecode") && !chain.Holds("/RunLengthDecode") &&
                       !chain.Holds("/CCITTFaxDecode");
        }
        if (compress) {
            prepared.Data = CompressString(settings.Method, prepared.Data, settings.Level);
            PutInFront(chain, method);
            changed = true;
        }
    }

    const std::string_view armour = ArmourFilterName(settings.ArmourKind);
    // Skipped when the chain already starts with the same armour filter, so armoured data is not
    // wrapped a second time.
    if (settings.Armour && !armour.empty() &&
        (chain.Filters.empty() || chain.NameAt(0) != armour)) {
        prepared.Data = ArmourString(settings.ArmourKind, prepared.Data);
        PutInFront(chain, armour);
        changed = true;
    }

    // Without a change, the dictionary keeps its /Filter and parameter entries exactly as copied.
    if (changed) {
        WriteChain(chain, *prepared.Dict);
    }
    // The reader may have corrected a wrong /Length while reading the data, and an indirect
    // length names the source's size; the written length is always that of the written data.
    if (prepared.Data.size() <= static_cast<std::size_t>(INT32_MAX)) {
        prepared.Dict->SetObject("/Length", std::make_unique<TkvPDFIntegerObject>(
                                                static_cast<std::int32_t>(prepared.Data.size())));
    } else {
        prepared.Dict->SetObject("/Length", std::make_unique<TkvPDFInt64Object>(
                                                static_cast<std::int64_t>(prepared.Data.size())));
    }
    return prepared;
}

} // namespace pdfalt
