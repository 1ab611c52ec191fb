#include "optimize/content_step.h"

#include "objects.h"
#include "optimize/content_tokens.h"
#include "optimize/document_graph.h"
#include "optimize/exact_decode.h"
#include "optimize/worker_pool.h"
#include "structure.h"
#include "write/filter_stream.h"

#include <algorithm>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace pdfcore {

namespace {

// A content stream larger than this once decoded stays as it is (memory per thread).
constexpr std::size_t kMaxDecodedBytes = std::size_t{256} << 20;

// One rewrite: the parts a reader joins (one stream, or a page's content array), the stream
// that receives the result (the first part), and the page whose /Contents then refers to it
// alone.
struct TContentJob {
    std::vector<TPDFStream*> Parts;
    TPDFDictionary* Page = nullptr;        // set when the parts are joined
    const TPDFIndRef* FirstPart = nullptr; // the array's reference to the first part
    std::int64_t DecodedBefore = 0;
    std::optional<std::string> Result;
};

struct TContentArray {
    TPDFDictionary* Page = nullptr;
    const TPDFIndRef* FirstPart = nullptr;
    std::vector<TPDFStream*> Parts;
};

class TContentCollector {
public:
    explicit TContentCollector(TDocumentGraph& graph) : m_graph(graph) {}

    std::vector<TContentJob> Collect();

private:
    TPDFObject* Resolve(TPDFObject* value) const {
        if (auto* reference = As<TPDFIndRef>(value)) {
            const std::int32_t node = m_graph.Target(*reference);
            return node < 0 ? nullptr : m_graph.Nodes()[static_cast<std::size_t>(node)].Body;
        }
        return value;
    }
    void AddStream(TPDFObject* value) {
        if (auto* stream = As<TPDFStream>(Resolve(value))) {
            m_content.push_back(stream);
        }
    }
    void AddPage(TPDFDictionary& page);
    void AddDictionary(const TPDFDictionary& dictionary);

    TDocumentGraph& m_graph;
    std::vector<TPDFStream*> m_content; // streams that are content on their own
    // Streams in content arrays of more than one part, and how often: such a stream is
    // rewritten only by joining its one array.
    std::unordered_map<TPDFStream*, std::int32_t> m_partUses;
    std::vector<TContentArray> m_arrays;
};

void TContentCollector::AddPage(TPDFDictionary& page) {
    TPDFObject* contents = Resolve(page.GetValue("Contents"));
    const auto* array = As<TPDFArray>(contents);
    if (array == nullptr) {
        AddStream(contents);
        return;
    }
    if (array->Count() == 1) {
        AddStream(array->Item(0));
        return;
    }
    TContentArray parts{&page, As<TPDFIndRef>(array->Item(0)), {}};
    bool streamReferences = true;
    for (TPDFObject* item : array->Items()) {
        auto* part = As<TPDFStream>(Resolve(item));
        streamReferences = streamReferences && part != nullptr && As<TPDFIndRef>(item) != nullptr;
        if (part != nullptr) {
            ++m_partUses[part];
            parts.Parts.push_back(part);
        }
    }
    // An array holding anything but stream references is not ours to reshape.
    if (streamReferences) {
        m_arrays.push_back(std::move(parts));
    }
}

void TContentCollector::AddDictionary(const TPDFDictionary& dictionary) {
    // Type 3 glyph procedures.
    if (const auto* procs = As<TPDFDictionary>(Resolve(dictionary.GetValue("CharProcs")))) {
        for (const auto& [key, value] : procs->Entries()) {
            AddStream(value);
        }
    }
    // Annotation appearances: each of /N /R /D is a stream or a dictionary of them by state.
    if (const auto* appearances = As<TPDFDictionary>(Resolve(dictionary.GetValue("AP")))) {
        for (const auto& [key, value] : appearances->Entries()) {
            if (const auto* states = As<TPDFDictionary>(Resolve(value))) {
                for (const auto& [state, stream] : states->Entries()) {
                    AddStream(stream);
                }
            } else {
                AddStream(value);
            }
        }
    }
}

std::vector<TContentJob> TContentCollector::Collect() {
    for (const TGraphNode& node : m_graph.Nodes()) {
        if (auto* stream = As<TPDFStream>(node.Body)) {
            const TPDFDictionary& dictionary = *stream->Dictionary();
            const auto* subtype = As<TPDFName>(dictionary.GetValue("Subtype", true));
            const auto* patternType = As<TPDFNumeric>(dictionary.GetValue("PatternType", true));
            if ((subtype != nullptr && subtype->Value == "Form") ||
                (patternType != nullptr && patternType->Value == 1)) {
                m_content.push_back(stream);
            }
        } else if (auto* dictionary = As<TPDFDictionary>(node.Body)) {
            if (node.Page) {
                AddPage(*dictionary);
            }
            AddDictionary(*dictionary);
        }
    }
    std::unordered_set<TPDFStream*> alone(m_content.begin(), m_content.end());
    std::vector<TContentJob> jobs;
    // Joining writes the page's content into its first part, so no part may have another use.
    for (TContentArray& array : m_arrays) {
        const bool joinable = std::all_of(array.Parts.begin(), array.Parts.end(), [&](auto* part) {
            return m_partUses[part] == 1 && !alone.contains(part);
        });
        if (joinable) {
            TContentJob job;
            job.Parts = std::move(array.Parts);
            job.Page = array.Page;
            job.FirstPart = array.FirstPart;
            jobs.push_back(std::move(job));
        }
    }
    std::unordered_set<TPDFStream*> queued;
    for (TPDFStream* stream : m_content) {
        if (!m_partUses.contains(stream) && queued.insert(stream).second) {
            TContentJob job;
            job.Parts = {stream};
            jobs.push_back(std::move(job));
        }
    }
    return jobs;
}

// The stream's data with every filter taken off, or nullopt when that is not exact.
std::optional<std::string> DecodedContent(const TPDFStream& stream) {
    const TPDFDictionary& dictionary = *stream.Dictionary();
    if (dictionary.IndexOf("F") >= 0) {
        return std::nullopt; // the data lives in an external file
    }
    const TPDFFilterChain chain = ReadFilterChain(dictionary);
    if (chain.empty()) {
        return std::string(stream.Data());
    }
    TExactDecoding decoded = DecodeExactly(stream.Data(), chain, kMaxDecodedBytes);
    if (decoded.DecodedSteps != chain.size()) {
        return std::nullopt;
    }
    return std::move(decoded.Data);
}

void RunJob(TContentJob& job) {
    std::vector<std::string> decoded;
    decoded.reserve(job.Parts.size());
    for (const TPDFStream* part : job.Parts) {
        std::optional<std::string> data = DecodedContent(*part);
        if (!data) {
            return;
        }
        job.DecodedBefore += static_cast<std::int64_t>(data->size());
        decoded.push_back(std::move(*data));
    }
    const std::vector<std::string_view> views(decoded.begin(), decoded.end());
    std::optional<std::string> compact = CompactContent(views);
    if (compact && static_cast<std::int64_t>(compact->size()) < job.DecodedBefore) {
        job.Result = std::move(compact);
    }
}

} // namespace

TContentStepResult CompactContentStreams(TDocumentGraph& graph, unsigned threads) {
    std::vector<TContentJob> jobs = TContentCollector(graph).Collect();
    ParallelFor(jobs.size(), threads, [&](std::size_t i) { RunJob(jobs[i]); });

    TContentStepResult result;
    for (TContentJob& job : jobs) {
        result.DecodedBytesBefore += job.DecodedBefore;
        if (!job.Result) {
            result.DecodedBytesAfter += job.DecodedBefore;
            continue;
        }
        result.DecodedBytesAfter += static_cast<std::int64_t>(job.Result->size());
        TPDFStream& target = *job.Parts.front();
        target.SetContent(*job.Result, false);
        ++result.StreamsRewritten;
        if (job.Page != nullptr) {
            // The graph finds a stream by its object number, so a new reference to the first
            // part leads to the joined content.
            TPDFStructure& store = job.Page->Owner();
            job.Page->SetValue("Contents", store.NewIndRef(job.FirstPart->RefNumber,
                                                           job.FirstPart->RefGeneration));
            ++result.PagesJoined;
        }
    }
    return result;
}

} // namespace pdfcore
