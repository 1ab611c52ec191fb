/*
 * Writes a document anew in its most compact form. Write runs the steps in a fixed order: the
 * optional content-stream compaction, then stream recoding, then the merging of equal objects,
 * then renumbering. Each step reads what the previous one left in the member tables: ValueText
 * needs m_recoded, numbering needs m_representative, and the writing needs m_number. Objects are
 * written in number order, and m_rows collects one cross-reference row per object number. The
 * output ends with either a classic table and trailer or object streams and a cross-reference
 * stream.
 */
#include "optimize/compact_writer.h"

#include "document.h"
#include "objects.h"
#include "optimize/content_step.h"
#include "optimize/document_graph.h"
#include "optimize/duplicate_merge.h"
#include "optimize/image_rows.h"
#include "optimize/stream_recoder.h"
#include "optimize/strong_deflate.h"
#include "optimize/worker_pool.h"
#include "platform/crypto.h"
#include "write/filter_stream.h"

#include <algorithm>
#include <array>

namespace pdfcore {

namespace {

// Objects per object stream tried when measuring: fewer costs more stream headers and gives
// the compressor less shared context; more makes a reader decompress more to reach one
// object.
constexpr std::array<std::size_t, 7> kObjectsPerStream = {100, 200, 400, 800, 1600, 3200, 6400};
constexpr char kBinaryComment[] = "%\xE2\xE3\xCF\xD3\n";

// Both spellings of the parameter key count, so recoding drops either one when it writes new
// filters.
bool IsFilterKey(std::string_view key) {
    return key == "Filter" || key == "DecodeParms" || key == "DP";
}

// Minimal big-endian width of a value: 0 gives 0 bytes, 255 gives 1 and 256 gives 2.
std::size_t BytesFor(std::uint64_t value) {
    std::size_t bytes = 0;
    while (value > 0) {
        ++bytes;
        value >>= 8;
    }
    return bytes;
}

// Writes the low `width` bytes, most significant first; 0x1234 at width 3 gives 00 12 34.
void AppendBigEndian(std::string& out, std::uint64_t value, std::size_t width) {
    for (std::size_t i = width; i > 0; --i) {
        out += static_cast<char>((value >> (8 * (i - 1))) & 0xFF);
    }
}

// One cross-reference row: type 0 is free (row 0 keeps these defaults), type 1 holds a byte offset
// in Field2, and type 2 holds the object stream's number and the index within it.
struct TXRefRow {
    std::uint8_t Type = 0;
    std::uint64_t Field2 = 0;
    std::uint64_t Field3 = 0;
};

class TCompactWriter {
public:
    TCompactWriter(TPDFDocument& document, const TOptimizeOptions& options)
        : m_document(document), m_options(options), m_graph(document) {}

    std::string Write(TOptimizeResult& result);

private:
    // Only the Max effort selects the exhaustive deflate; every other effort uses the strong one.
    TDeflateStrength Strength() const {
        return m_options.Effort == TOptimizeEffort::Max ? TDeflateStrength::Exhaustive
                                                        : TDeflateStrength::Strong;
    }
    const TGraphNode& Node(std::int32_t node) const {
        return m_graph.Nodes()[static_cast<std::size_t>(node)];
    }
    // Each stream node gets an m_streamIndex slot into m_recoded; every other node keeps -1.
    void RecodeStreams();
    void MergeEqualObjects();
    void AssignNumbers();
    void NumberPackedObjectsFirst();
    void NumberFrom(std::int32_t start, bool stopAtPages);
    // The object's text (a stream's dictionary) with references written by `reference`.
    std::string ValueText(std::int32_t node, const TReferenceText& reference) const;
    void WriteNewFilters(TCompactText& out, const TPDFDictionary& dictionary,
                         const TStreamOutput& recoded, const TReferenceText& reference) const;
    // Only called for stream nodes; unchanged streams give back their stored bytes.
    std::string_view StreamData(std::int32_t node) const;
    TReferenceText NumberedReference() const;
    std::int32_t NewNumber(std::int32_t node) const {
        // Goes through the representative, so a merged duplicate is written as a reference to the
        // object that stands for it. A negative node (no target) gives 0.
        return node < 0 ? 0
                        : m_number[static_cast<std::size_t>(
                              m_representative[static_cast<std::size_t>(node)])];
    }
    void WriteObjectStreams(std::string& out, const std::vector<std::int32_t>& packed);
    void WriteCrossReference(std::string& out);
    void WriteClassicTable(std::string& out);
    // The trailer's /Root and /Info; /Size and /ID are the caller's.
    void WriteTrailerReferences(TCompactText& text) const;
    // The trailer's /ID pair: the document's first identifier (the digest of `out` when it
    // has none), then the digest of `out` as this file's own.
    std::pair<std::string, std::string> Identifiers(const std::string& out) const;

    TPDFDocument& m_document;
    const TOptimizeOptions& m_options;
    TDocumentGraph m_graph;
    std::vector<std::int32_t> m_streamIndex; // per node: index into m_recoded, or -1
    std::vector<TStreamOutput> m_recoded;
    std::vector<std::int32_t> m_representative;
    std::vector<std::int32_t> m_number; // per node, 0 when not written
    std::vector<std::int32_t> m_order;  // written nodes by new number - 1
    std::vector<TXRefRow> m_rows;       // by object number
};

// A non-stream node is written whole. For a stream only the dictionary is written: /Length is
// always rewritten, and the filter keys are rewritten when the recoder changed the data.
std::string TCompactWriter::ValueText(std::int32_t node, const TReferenceText& reference) const {
    std::string text;
    TCompactText out(text);
    const TPDFObject* body = Node(node).Body;
    const auto* stream = As<TPDFStream>(body);
    if (stream == nullptr) {
        WriteCompactValue(out, body, reference);
        return text;
    }
    const TStreamOutput& recoded =
        m_recoded[static_cast<std::size_t>(m_streamIndex[static_cast<std::size_t>(node)])];
    out.Token("<<");
    WriteCompactEntries(out, *stream->Dictionary(), reference, [&](std::string_view key) {
        return key == "Length" || (recoded.Changed && IsFilterKey(key));
    });
    if (recoded.Changed) {
        WriteNewFilters(out, *stream->Dictionary(), recoded, reference);
    }
    // The length comes from the data actually written, which may be the recoded bytes.
    out.Name("Length");
    out.Integer(static_cast<std::int64_t>(StreamData(node).size()));
    out.Token(">>");
    return text;
}

// The filter names come from the recoder's list. A single filter is written bare and several as an
// array, and /DecodeParms follows the same shape.
void TCompactWriter::WriteNewFilters(TCompactText& out, const TPDFDictionary& dictionary,
                                     const TStreamOutput& recoded,
                                     const TReferenceText& reference) const {
    const auto& filters = recoded.Filters;
    if (filters.empty()) {
        return;
    }
    out.Name("Filter");
    if (filters.size() > 1) {
        out.Token("[");
    }
    for (const TRecodedFilter& filter : filters) {
        out.Name(filter.Name);
    }
    if (filters.size() > 1) {
        out.Token("]");
    }
    // The source's parameters of a filter we keep: a dictionary for the first filter or the
    // matching item of an array.
    TPDFObject* sourceParms =
        dictionary.GetValue(dictionary.IndexOf("DecodeParms") >= 0 ? "DecodeParms" : "DP", true);
    auto parmsOf = [&](const TRecodedFilter& filter) -> const TPDFObject* {
        // A negative SourceIndex marks a filter with no counterpart in the source, so it has no
        // source parameters.
        if (filter.SourceIndex < 0) {
            return nullptr;
        }
        if (auto* list = As<TPDFArray>(sourceParms)) {
            TPDFObject* item = list->Item(filter.SourceIndex);
            // An array item may itself be a reference and is resolved before the dictionary check.
            if (auto* itemReference = As<TPDFIndRef>(item)) {
                item = itemReference->Resolve();
            }
            return As<TPDFDictionary>(item);
        }
        return filter.SourceIndex == 0 ? As<TPDFDictionary>(sourceParms) : nullptr;
    };
    // /DecodeParms is left out entirely when no filter has parameters, either from the recoder or
    // from the source.
    const bool anyParms = std::any_of(filters.begin(), filters.end(), [&](const auto& filter) {
        return !filter.ParmsText.empty() || parmsOf(filter) != nullptr;
    });
    if (!anyParms) {
        return;
    }
    out.Name("DecodeParms");
    if (filters.size() > 1) {
        out.Token("[");
    }
    for (const TRecodedFilter& filter : filters) {
        // Parameter text made by the recoder takes precedence over the source's dictionary.
        if (!filter.ParmsText.empty()) {
            out.Token(filter.ParmsText);
        } else {
            WriteCompactValue(out, parmsOf(filter), reference, 1);
        }
    }
    if (filters.size() > 1) {
        out.Token("]");
    }
}

std::string_view TCompactWriter::StreamData(std::int32_t node) const {
    const TStreamOutput& recoded =
        m_recoded[static_cast<std::size_t>(m_streamIndex[static_cast<std::size_t>(node)])];
    if (recoded.Changed) {
        return recoded.Data;
    }
    return static_cast<const TPDFStream*>(Node(node).Body)->Data();
}

void TCompactWriter::RecodeStreams() {
    const auto& nodes = m_graph.Nodes();
    m_streamIndex.assign(nodes.size(), -1);
    std::vector<TStreamInput> inputs;
    // Any reference is written as the same placeholder, so the measured filter text counts a
    // reference's bytes without needing the new numbers, which do not exist yet.
    const TReferenceText anyReference = [](TCompactText& out, const TPDFIndRef&) {
        out.Token("1 0 R");
    };
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        const auto* stream = As<TPDFStream>(nodes[i].Body);
        if (stream == nullptr) {
            continue;
        }
        const TPDFDictionary& dictionary = *stream->Dictionary();
        TStreamInput input;
        input.Stored = stream->Data();
        input.Chain = ReadFilterChain(dictionary);
        std::string filterText;
        TCompactText filterOut(filterText);
        // The filter keys alone are written, so StoredFilterTextSize is the cost of the stored
        // encoding's description.
        WriteCompactEntries(filterOut, dictionary, anyReference,
                            [](std::string_view key) { return !IsFilterKey(key); });
        input.StoredFilterTextSize = filterText.size();
        // The XMP packet stays exactly as stored (archival readers want it unfiltered), and
        // data kept in an external file is not ours to change.
        input.KeepAsStored = dictionary.GetTypeName() == "Metadata" || dictionary.IndexOf("F") >= 0;
        input.ImageRows = ImageRowsOf(dictionary);
        m_streamIndex[i] = static_cast<std::int32_t>(inputs.size());
        inputs.push_back(std::move(input));
    }
    TRecodeOptions recodeOptions;
    recodeOptions.Recompress = m_options.RecompressStreams;
    recodeOptions.ChoosePredictors = m_options.ChoosePredictors;
    recodeOptions.Strength = Strength();
    m_recoded.resize(inputs.size());
    // Each task writes only its own slot of m_recoded, which is sized beforehand, so the tasks
    // share no output.
    ParallelFor(inputs.size(), WorkerCount(m_options.Threads),
                [&](std::size_t i) { m_recoded[i] = RecodeStream(inputs[i], recodeOptions); });
}

void TCompactWriter::MergeEqualObjects() {
    const auto& nodes = m_graph.Nodes();
    std::vector<TMergeNode> shapes(nodes.size());
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        TMergeNode& shape = shapes[i];
        const auto node = static_cast<std::int32_t>(i);
        // The shape holds the object's text with every reference reduced to "R", and the edges
        // list the targets in text order. Together they describe the object apart from numbering.
        shape.Shape = ValueText(node, [&](TCompactText& out, const TPDFIndRef& reference) {
            out.Token("R");
            shape.Edges.push_back(m_graph.Target(reference));
        });
        if (m_streamIndex[i] >= 0) {
            shape.Data = StreamData(node);
        }
        // Pages are never merged; with merging off every node is distinct.
        shape.Distinct = nodes[i].Page || !m_options.MergeDuplicates;
    }
    if (m_options.MergeDuplicates) {
        m_representative = MergeDuplicates(shapes);
    } else {
        // Without merging, every node stands for itself.
        m_representative.resize(nodes.size());
        for (std::size_t i = 0; i < nodes.size(); ++i) {
            m_representative[i] = static_cast<std::int32_t>(i);
        }
    }
}

// Depth first from `start`, references in text order. For a page group we stop at other
// pages and at page-tree nodes, so that each page is followed by what it uses before the
// next page comes.
void TCompactWriter::NumberFrom(std::int32_t start, bool stopAtPages) {
    // A negative start (no root or no info) numbers nothing.
    if (start < 0) {
        return;
    }
    std::vector<std::int32_t> stack;
    auto assign = [&](std::int32_t node) {
        m_order.push_back(node);
        m_number[static_cast<std::size_t>(node)] = static_cast<std::int32_t>(m_order.size());
    };
    auto expand = [&](std::int32_t node) {
        // A node's targets are pushed and then reversed, so they come off the stack in the order
        // they appear in the text. For example, targets A B C are pushed as A B C, reversed to C B
        // A, and popped A, then B, then C.
        const std::size_t base = stack.size();
        (void)ValueText(node, [&](TCompactText&, const TPDFIndRef& reference) {
            const std::int32_t target = m_graph.Target(reference);
            if (target >= 0) {
                stack.push_back(m_representative[static_cast<std::size_t>(target)]);
            }
        });
        std::reverse(stack.begin() + static_cast<std::ptrdiff_t>(base), stack.end());
    };
    const std::int32_t first = m_representative[static_cast<std::size_t>(start)];
    // The start is expanded even when it already has a number. The root is numbered 1 in advance,
    // and its references must still be walked.
    if (m_number[static_cast<std::size_t>(first)] == 0) {
        assign(first);
    }
    expand(first);
    while (!stack.empty()) {
        const std::int32_t node = stack.back();
        stack.pop_back();
        // Numbered nodes are skipped, which also stops cycles. In a page group, other pages and
        // page-tree nodes, reached through /Parent or /Kids, wait for their own turn or for the
        // root pass.
        if (m_number[static_cast<std::size_t>(node)] != 0 ||
            (stopAtPages && (Node(node).Page || Node(node).PageTree))) {
            continue;
        }
        assign(node);
        expand(node);
    }
}

// The catalog first, then each page with what it uses, then the rest.
void TCompactWriter::AssignNumbers() {
    // Nodes reached from none of the root, the pages or the info keep number 0. They are not
    // written, and references to them become null.
    m_number.assign(m_graph.Nodes().size(), 0);
    if (m_graph.Root() >= 0) {
        const std::int32_t root = m_representative[static_cast<std::size_t>(m_graph.Root())];
        m_order.push_back(root);
        m_number[static_cast<std::size_t>(root)] = 1;
    }
    for (const std::int32_t page : m_graph.Pages()) {
        NumberFrom(page, true);
    }
    NumberFrom(m_graph.Root(), false);
    NumberFrom(m_graph.Info(), false);
}

// Objects that go into object streams take the low numbers, in the order given, and the
// streams follow. The cross-reference stream then holds one run of compressed entries whose
// rows differ from the row above by the same few bytes, which the Up predictor turns into
// nearly nothing, instead of compressed and plain entries mixed; and the objects referenced
// most often (dictionaries) get the shortest numbers.
void TCompactWriter::NumberPackedObjectsFirst() {
    // Non-stream nodes move to the front in their existing relative order, and stream nodes
    // follow. Every written node is then numbered again from 1, so the catalog stays at 1.
    std::stable_partition(m_order.begin(), m_order.end(), [&](std::int32_t node) {
        return m_streamIndex[static_cast<std::size_t>(node)] < 0;
    });
    for (std::size_t i = 0; i < m_order.size(); ++i) {
        m_number[static_cast<std::size_t>(m_order[i])] = static_cast<std::int32_t>(i + 1);
    }
}

TReferenceText TCompactWriter::NumberedReference() const {
    return [this](TCompactText& out, const TPDFIndRef& reference) {
        const std::int32_t number = NewNumber(m_graph.Target(reference));
        // A target that was not written (or no target at all) is written as null rather than as a
        // dangling reference.
        if (number == 0) {
            out.Token("null");
            return;
        }
        out.Integer(number);
        out.Token("0 R");
    };
}

void TCompactWriter::WriteObjectStreams(std::string& out, const std::vector<std::int32_t>& packed) {
    if (packed.empty()) {
        return;
    }
    const TReferenceText reference = NumberedReference();
    std::vector<std::string> texts;
    texts.reserve(packed.size());
    for (const std::int32_t node : packed) {
        texts.push_back(ValueText(node, reference));
    }
    // The objects and their offsets of one object stream, from texts [first, last).
    auto streamBody = [&](std::size_t first, std::size_t last, std::string& header) {
        std::string body;
        TCompactText objects(body);
        header.clear();
        TCompactText offsets(header);
        for (std::size_t i = first; i < last; ++i) {
            objects.Token(texts[i]);
            const std::size_t start = body.size() - texts[i].size();
            offsets.Integer(NewNumber(packed[i]));
            offsets.Integer(static_cast<std::int64_t>(start));
        }
        return body;
    };
    auto fullText = [&](std::size_t first, std::size_t last, std::size_t& headerSize) {
        std::string header;
        std::string body = streamBody(first, last, header);
        // The space separates the header from the first object, and /First includes it.
        header += ' ';
        headerSize = header.size();
        return header + body;
    };
    // With at most 100 objects no measuring is done, and the largest size puts them all into one
    // stream.
    std::size_t chosen = kObjectsPerStream.back();
    if (packed.size() > kObjectsPerStream.front()) {
        std::size_t bestSize = SIZE_MAX;
        for (const std::size_t perStream : kObjectsPerStream) {
            std::size_t total = 0;
            // Each candidate size is costed as the sum of quick-deflated chunks, plus an estimate
            // for each stream's overhead.
            for (std::size_t first = 0; first < packed.size(); first += perStream) {
                std::size_t headerSize = 0;
                total += StrongDeflate(fullText(first, std::min(packed.size(), first + perStream),
                                                headerSize),
                                       TDeflateStrength::Quick)
                             .size();
                total += 60; // the stream's dictionary and cross-reference entry
            }
            if (total < bestSize) {
                bestSize = total;
                chosen = perStream;
            }
            // Once a size holds all the objects, larger sizes give the same single stream. For
            // example, 350 objects are tried at 100 (four streams), 200 (two streams) and 400 (one
            // stream), and the search then stops.
            if (perStream >= packed.size()) {
                break;
            }
        }
    }
    struct TChunk {
        std::size_t First = 0;
        std::size_t Last = 0;
        std::size_t HeaderSize = 0;
        std::string Data;
    };
    std::vector<TChunk> chunks;
    for (std::size_t first = 0; first < packed.size(); first += chosen) {
        chunks.push_back(TChunk{first, std::min(packed.size(), first + chosen), 0, {}});
    }
    ParallelFor(chunks.size(), WorkerCount(m_options.Threads), [&](std::size_t i) {
        TChunk& chunk = chunks[i];
        chunk.Data = StrongDeflate(fullText(chunk.First, chunk.Last, chunk.HeaderSize), Strength());
    });
    // The object streams take the numbers after the written objects. Their rows are appended, so
    // the row index always equals the stream's number.
    std::int32_t number = static_cast<std::int32_t>(m_order.size());
    for (const TChunk& chunk : chunks) {
        ++number;
        for (std::size_t i = chunk.First; i < chunk.Last; ++i) {
            // Each packed object's row points at its stream and at its position within that
            // stream.
            m_rows[static_cast<std::size_t>(NewNumber(packed[i]))] =
                TXRefRow{2, static_cast<std::uint64_t>(number), i - chunk.First};
        }
        m_rows.push_back(TXRefRow{1, out.size(), 0});
        TCompactText text(out);
        text.Integer(number);
        text.Token("0 obj<</Type/ObjStm/N");
        text.Integer(static_cast<std::int64_t>(chunk.Last - chunk.First));
        text.Token("/First");
        text.Integer(static_cast<std::int64_t>(chunk.HeaderSize));
        text.Token("/Filter/FlateDecode/Length");
        text.Integer(static_cast<std::int64_t>(chunk.Data.size()));
        out += ">>stream\n";
        out += chunk.Data;
        out += "\nendstream\nendobj\n";
    }
}

// The cross-reference stream gets the next free number and a row pointing at itself, so the table
// also lists it.
void TCompactWriter::WriteCrossReference(std::string& out) {
    const auto number = static_cast<std::int32_t>(m_rows.size());
    const std::uint64_t offset = out.size();
    m_rows.push_back(TXRefRow{1, offset, 0});
    std::uint64_t max2 = 0;
    std::uint64_t max3 = 0;
    for (const TXRefRow& row : m_rows) {
        max2 = std::max(max2, row.Field2);
        max3 = std::max(max3, row.Field3);
    }
    // Field 2 is kept at least one byte wide. Field 3 is zero bytes wide when all of its values
    // are 0.
    const std::size_t width2 = std::max<std::size_t>(1, BytesFor(max2));
    const std::size_t width3 = BytesFor(max3);
    const std::size_t rowSize = 1 + width2 + width3;
    std::string table;
    for (const TXRefRow& row : m_rows) {
        AppendBigEndian(table, row.Type, 1);
        AppendBigEndian(table, row.Field2, width2);
        AppendBigEndian(table, row.Field3, width3);
    }
    std::string plain = StrongDeflate(table, Strength());
    // PNG Up rows: neighbouring entries differ in few bytes, so the differences compress well.
    std::string upRows;
    upRows.reserve(table.size() + m_rows.size());
    for (std::size_t r = 0; r < m_rows.size(); ++r) {
        // Each row begins with PNG filter byte 2 (Up). Every byte is its difference from the byte
        // above, wrapping modulo 256, and the first row is compared against zeros.
        upRows += '\x02';
        for (std::size_t i = 0; i < rowSize; ++i) {
            const auto above =
                r > 0 ? static_cast<unsigned char>(table[(r - 1) * rowSize + i]) : 0u;
            upRows += static_cast<char>(static_cast<unsigned char>(table[r * rowSize + i]) - above);
        }
    }
    std::string predicted = StrongDeflate(upRows, Strength());
    std::string parms;
    TCompactText parmsText(parms);
    parmsText.Token("/DecodeParms<</Predictor 12/Columns");
    parmsText.Integer(static_cast<std::int64_t>(rowSize));
    parmsText.Token(">>");
    // The predictor is used only when it saves more than the length of its own /DecodeParms text.
    const bool usePredictor = predicted.size() + parms.size() < plain.size();

    // The digest covers everything written before the cross-reference stream.
    const auto [firstId, fileDigest] = Identifiers(out);
    TCompactText text(out);
    text.Integer(number);
    text.Token("0 obj<</Type/XRef/Size");
    // /Size is one past the highest number, which is the cross-reference stream's own number.
    text.Integer(number + 1);
    text.Token("/W[1");
    text.Integer(static_cast<std::int64_t>(width2));
    text.Integer(static_cast<std::int64_t>(width3));
    text.Token("]");
    WriteTrailerReferences(text);
    text.Token("/ID[");
    text.String(firstId);
    text.String(fileDigest);
    text.Token("]/Filter/FlateDecode");
    if (usePredictor) {
        text.Token(parms);
    }
    const std::string& data = usePredictor ? predicted : plain;
    text.Token("/Length");
    text.Integer(static_cast<std::int64_t>(data.size()));
    out += ">>stream\n";
    out += data;
    out += "\nendstream\nendobj\nstartxref\n";
    out += std::to_string(offset);
    out += "\n%%EOF\n";
}

std::pair<std::string, std::string> TCompactWriter::Identifiers(const std::string& out) const {
    // The first identifier stays with the document; the second is new for this file.
    const std::string fileDigest = platform::Md5(out);
    std::string firstId = fileDigest;
    // The first identifier is kept only when the trailer's /ID starts with a string; otherwise the
    // new digest serves as both identifiers.
    if (const auto* ids = As<TPDFArray>(m_document.Trailer()->GetValue("ID", true))) {
        if (const auto* first = As<TPDFString>(ids->Item(0))) {
            firstId = first->Value;
        }
    }
    return {firstId, fileDigest};
}

void TCompactWriter::WriteTrailerReferences(TCompactText& text) const {
    text.Token("/Root");
    // /Root is always written. /Info is written only when the info dictionary received a number.
    text.Integer(NewNumber(m_graph.Root()));
    text.Token("0 R");
    if (NewNumber(m_graph.Info()) != 0) {
        text.Token("/Info");
        text.Integer(NewNumber(m_graph.Info()));
        text.Token("0 R");
    }
}

// Every entry is exactly 20 bytes: ten digits of offset, five of generation, the type and a
// two-byte end of line.
void TCompactWriter::WriteClassicTable(std::string& out) {
    const std::uint64_t offset = out.size();
    const auto [firstId, fileDigest] = Identifiers(out);
    // The classic path packs nothing, so every row from 1 on is an offset at generation 0; row 0
    // is the free head of the list.
    out += "xref\n0 " + std::to_string(m_rows.size()) + "\n0000000000 65535 f\r\n";
    for (std::size_t i = 1; i < m_rows.size(); ++i) {
        const std::string digits = std::to_string(m_rows[i].Field2);
        // The padding never becomes negative, even for an offset longer than ten digits.
        out += std::string(10 - std::min<std::size_t>(10, digits.size()), '0') + digits +
               " 00000 n\r\n";
    }
    TCompactText text(out);
    text.Token("trailer<</Size");
    text.Integer(static_cast<std::int64_t>(m_rows.size()));
    WriteTrailerReferences(text);
    text.Token("/ID[");
    text.String(firstId);
    text.String(fileDigest);
    text.Token("]>>");
    out += "\nstartxref\n" + std::to_string(offset) + "\n%%EOF\n";
}

std::string TCompactWriter::Write(TOptimizeResult& result) {
    // Content is compacted before recoding, so the recoder sees the rewritten content streams.
    if (m_options.CompactContent && m_options.RecompressStreams) {
        result.ContentStreamsCompacted =
            CompactContentStreams(m_graph, WorkerCount(m_options.Threads)).StreamsRewritten;
    }
    RecodeStreams();
    MergeEqualObjects();
    AssignNumbers();
    if (m_options.UseObjectStreams) {
        NumberPackedObjectsFirst();
    }

    const bool classic = m_options.ClassicCrossReference;
    std::string out = "%PDF-";
    // A cross-reference stream needs at least version 1.5, so the header is raised to 1.5 unless
    // the classic table is written.
    out += classic || m_document.Version() > "1.5" ? m_document.Version() : std::string("1.5");
    out += '\n';
    out += kBinaryComment;
    // One row per written object plus row 0; the object streams and the cross-reference stream
    // append their rows later.
    m_rows.assign(m_order.size() + 1, TXRefRow{});
    const TReferenceText reference = NumberedReference();
    std::vector<std::int32_t> packed;
    for (std::size_t i = 0; i < m_order.size(); ++i) {
        const std::int32_t node = m_order[i];
        const bool stream = m_streamIndex[static_cast<std::size_t>(node)] >= 0;
        // Streams cannot go inside object streams, so only non-stream objects are packed, and only
        // when the cross-reference is a stream.
        if (!stream && m_options.UseObjectStreams && !classic) {
            packed.push_back(node);
            continue;
        }
        m_rows[i + 1] = TXRefRow{1, out.size(), 0};
        TCompactText text(out);
        text.Integer(static_cast<std::int64_t>(i + 1));
        text.Token("0 obj");
        text.Token(ValueText(node, reference));
        if (stream) {
            const TStreamOutput& recoded =
                m_recoded[static_cast<std::size_t>(m_streamIndex[static_cast<std::size_t>(node)])];
            // Recoded streams are counted only as they are written, so streams that were not
            // written are not counted.
            result.StreamsRecoded += recoded.Changed ? 1 : 0;
            out += "stream\n";
            out += StreamData(node);
            out += "\nendstream\nendobj\n";
        } else {
            text.Token("endobj");
            out += '\n';
        }
    }
    if (classic) {
        WriteClassicTable(out);
    } else {
        WriteObjectStreams(out, packed);
        WriteCrossReference(out);
    }

    // Every node whose representative is another node was replaced by that node.
    std::int64_t merged = 0;
    for (std::size_t i = 0; i < m_representative.size(); ++i) {
        merged += m_representative[i] != static_cast<std::int32_t>(i) ? 1 : 0;
    }
    result.ObjectsMerged = merged;
    // The written count includes the object streams and the cross-reference stream but leaves out
    // the free row 0.
    result.ObjectsWritten = static_cast<std::int64_t>(m_rows.size()) - 1;
    result.OutputSize = static_cast<std::int64_t>(out.size());
    return out;
}

} // namespace

std::string WriteCompactDocument(TPDFDocument& document, const TOptimizeOptions& options,
                                 TOptimizeResult& result) {
    TCompactWriter writer(document, options);
    return writer.Write(result);
}

} // namespace pdfcore
