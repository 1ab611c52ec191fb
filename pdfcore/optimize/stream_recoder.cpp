/*
 * Finds the smallest encoding of one stream. The stored form sets the size to beat, and
 * DecodeExactly removes the filters it can undo exactly. The decoded data is then offered
 * deflated, or PNG-predicted and deflated, or with only the filters that could not be removed.
 * TBestEncoding keeps an offer only when its data plus estimated filter entries are strictly
 * smaller, so earlier offers win ties. The new chain is made of TRecodedFilter values that point
 * back into the source chain wherever its parameters are kept.
 */
#include "optimize/stream_recoder.h"

#include "optimize/compact_syntax.h"
#include "optimize/exact_decode.h"

#include <optional>

namespace pdfcore {

namespace {

// Our parameters for PNG rows: the keys that differ from their defaults.
std::string PngParmsText(const TPixelRows& rows) {
    std::string text;
    TCompactText out(text);
    out.Token("<<");
    out.Name("Predictor");
    // Predictor 15 lets each row carry its own PNG filter type, which matches what
    // ApplyBestPngFilters writes.
    out.Integer(15);
    // Keys equal to their defaults (1 colour, 8 bits, 1 column) are left out to keep the text
    // short.
    if (rows.Colors != 1) {
        out.Name("Colors");
        out.Integer(rows.Colors);
    }
    if (rows.BitsPerComponent != 8) {
        out.Name("BitsPerComponent");
        out.Integer(rows.BitsPerComponent);
    }
    if (rows.Columns != 1) {
        out.Name("Columns");
        out.Integer(rows.Columns);
    }
    out.Token(">>");
    return text;
}

class TBestEncoding {
public:
    // The stored size starts as the best, so an offer must beat it to change anything.
    TBestEncoding(std::size_t storedSize) : m_bestSize(storedSize) {}

    void Offer(std::string data, std::vector<TRecodedFilter> filters, bool predictorChosen) {
        const std::size_t size = data.size() + FilterTextSize(filters);
        if (size < m_bestSize) {
            m_bestSize = size;
            m_best.Changed = true;
            m_best.Data = std::move(data);
            m_best.Filters = std::move(filters);
            m_best.PredictorChosen = predictorChosen;
        }
    }
    // Moves the best result out, so it is meant to be taken once.
    TStreamOutput Take() { return std::move(m_best); }

private:
    std::size_t m_bestSize;
    TStreamOutput m_best;
};

std::vector<TRecodedFilter> RemainingFilters(const TPDFFilterChain& chain, std::size_t from) {
    std::vector<TRecodedFilter> filters;
    for (std::size_t i = from; i < chain.size(); ++i) {
        // SourceIndex keeps the filter's position in the source chain, so its parameters can be
        // copied from there.
        filters.push_back(TRecodedFilter{chain[i].Name, static_cast<std::int32_t>(i), {}});
    }
    return filters;
}

std::vector<TRecodedFilter> WithFlateInFront(std::vector<TRecodedFilter> rest,
                                             std::string parmsText = {}) {
    // A filter of our own: SourceIndex -1, with its parameters, if any, given as text.
    rest.insert(rest.begin(), TRecodedFilter{"FlateDecode", -1, std::move(parmsText)});
    return rest;
}

} // namespace

std::size_t FilterTextSize(const std::vector<TRecodedFilter>& filters) {
    if (filters.empty()) {
        return 0;
    }
    constexpr std::size_t kFilterKey = 7;    // "/Filter"
    constexpr std::size_t kParmsKey = 12;    // "/DecodeParms"
    constexpr std::size_t kSourceParms = 24; // a typical kept parameter dictionary
    // Example: one FlateDecode without parameters takes 7 + 11 + 1 = 19 bytes; with two filters
    // the array brackets add 2 more.
    std::size_t size = kFilterKey + (filters.size() > 1 ? 2 : 0);
    bool anyParms = false;
    for (const TRecodedFilter& filter : filters) {
        size += filter.Name.size() + 1;
        if (filter.SourceIndex >= 0) {
            size += kSourceParms;
            anyParms = true;
        } else if (!filter.ParmsText.empty()) {
            size += filter.ParmsText.size();
            anyParms = true;
        }
    }
    // The /DecodeParms key is counted once, and only when some filter has parameters.
    return anyParms ? size + kParmsKey : size;
}

TStreamOutput RecodeStream(const TStreamInput& input, const TRecodeOptions& options) {
    // The stored data with its own filter entries is the size to beat; returning at once gives
    // Changed false.
    TBestEncoding best(input.Stored.size() + input.StoredFilterTextSize);
    if (input.KeepAsStored || !options.Recompress) {
        return best.Take();
    }
    TExactDecoding decoded = DecodeExactly(input.Stored, input.Chain, options.MaxDecodedBytes);
    // When a filtered stream's first filter cannot be decoded exactly, no other encoding is known
    // to give equal data, so the stored form stays.
    if (decoded.DecodedSteps == 0 && !input.Chain.empty()) {
        return best.Take();
    }
    std::vector<TRecodedFilter> rest = RemainingFilters(input.Chain, decoded.DecodedSteps);
    const bool fullyDecoded = rest.empty();
    // A predictor found in the source decides the row layout first; the image dictionary's layout
    // is used for data stored without one.
    const std::optional<TPixelRows> rows = decoded.Rows ? decoded.Rows : input.ImageRows;
    std::string filtered;
    // PNG rows are tried only when every filter was removed, since only then is the data the raw
    // samples that the rows describe.
    if (fullyDecoded && rows && options.ChoosePredictors) {
        filtered = ApplyBestPngFilters(decoded.Data, *rows);
    }
    if (filtered.empty()) {
        best.Offer(StrongDeflate(decoded.Data, options.Strength), WithFlateInFront(rest), false);
    } else {
        // Pixel data is large and the strong compressors are slow: a quick deflate of both
        // forms picks the one worth the strong effort.
        std::vector<TRecodedFilter> pngFilters = WithFlateInFront({}, PngParmsText(*rows));
        const std::size_t quickPlain = StrongDeflate(decoded.Data, TDeflateStrength::Quick).size();
        // The two quick sizes differ only in what can change: the PNG side adds what its parameter
        // text and /DecodeParms key cost beyond a plain FlateDecode entry, so a small gain in data
        // cannot be eaten up by the longer dictionary.
        const std::size_t quickPng = StrongDeflate(filtered, TDeflateStrength::Quick).size() +
                                     FilterTextSize(pngFilters) -
                                     FilterTextSize(WithFlateInFront({}));
        if (quickPng < quickPlain) {
            best.Offer(StrongDeflate(filtered, options.Strength), std::move(pngFilters), true);
        } else {
            best.Offer(StrongDeflate(decoded.Data, options.Strength), WithFlateInFront(rest),
                       false);
        }
    }
    // The decoded data with just the filters that were left is offered last. With no filters left
    // this is the raw data, which wins only when no compressed form is smaller.
    best.Offer(std::move(decoded.Data), std::move(rest), false);
    return best.Take();
}

} // namespace pdfcore
