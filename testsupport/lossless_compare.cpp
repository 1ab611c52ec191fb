/*
 * Decides whether a rewritten PDF keeps everything its source said, by reading both files through
 * qpdf's JSON output and walking the two object graphs in step. QpdfJsonDocument runs qpdf or
 * parses given JSON text, and State::Index then records the object list, trailer, page order,
 * intermediate page-tree nodes and named destinations, all as pointers into the parsed JSON.
 * CompareLossless hands two loaded documents to Comparer, which seeds a queue with the trailer's
 * /Root and /Info and with each page pair, then drains it, resolving references, matching values
 * and queuing child pairs with a path. The helpers marked "Allowed" let through the differences a
 * writer may introduce on purpose; everything else is counted and, up to a cap, reported with its
 * path.
 */
#include "testsupport/lossless_compare.h"

#include "testsupport/content_token_compare.h"
#include "testsupport/render_check.h"
#include "testsupport/simple_filters.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <deque>
#include <optional>
#include <string_view>
#include <sys/wait.h>
#include <unordered_map>
#include <unordered_set>

namespace testsupport {

using Json = nlohmann::json;

namespace {

// Shared null that lookups return by reference when they find nothing; it lives for the whole
// program, so pointers to it held in ObjectView and State never dangle.
const Json kNull;

// qpdf writes a reference as "N G R", a name as "/Name", a string as "u:text" or "b:hex".
bool IsReference(const Json& value) {
    // Only exactly two digit runs, each followed by one space, and then a final "R" pass. "12 0 R"
    // passes: "12", space, "0", space, then i is at 'R' and i + 1 equals the size, 6.
    if (!value.is_string()) {
        return false;
    }
    const std::string& text = value.get_ref<const std::string&>();
    std::size_t i = 0;
    int fields = 0;
    while (i < text.size() && fields < 2) {
        const std::size_t start = i;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
            ++i;
        }
        // A field with no digits, text that ends inside a field, or digits not followed by a space
        // reject the value. "12 R" fails here because the second field starts at 'R'.
        if (i == start || i >= text.size() || text[i] != ' ') {
            return false;
        }
        ++i;
        ++fields;
    }
    // Nothing may follow the 'R', so "1 0 R x" is not a reference.
    return fields == 2 && i + 1 == text.size() && text[i] == 'R';
}

bool IsName(const Json& value) {
    return value.is_string() && !value.get_ref<const std::string&>().empty() &&
           value.get_ref<const std::string&>()[0] == '/';
}

bool IsTextString(const Json& value) {
    // Any string that is neither a name nor a reference counts as a text string, which covers both
    // the "u:" and "b:" forms.
    return value.is_string() && !IsName(value) && !IsReference(value);
}

// Shifts each sextet into an accumulator and emits a byte whenever eight bits have gathered.
// Characters outside the alphabet, "=" and whitespace included, are skipped, so bad input gives a
// shorter result and never an error.
std::string Base64Decode(std::string_view text) {
    static const std::array<int, 256> table = [] {
        std::array<int, 256> t{};
        t.fill(-1);
        const std::string_view alphabet =
            "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        for (std::size_t i = 0; i < alphabet.size(); ++i) {
            t[static_cast<unsigned char>(alphabet[i])] = static_cast<int>(i);
        }
        return t;
    }();
    std::string bytes;
    // Every four characters carry at most three bytes.
    bytes.reserve(text.size() / 4 * 3);
    unsigned accumulator = 0;
    int bits = 0;
    for (const char c : text) {
        const int sextet = table[static_cast<unsigned char>(c)];
        if (sextet < 0) {
            continue; // padding
        }
        // Bits shifted out of the top of the unsigned accumulator do no harm, because only the low
        // `bits + 8` bits are ever read.
        accumulator = (accumulator << 6) | static_cast<unsigned>(sextet);
        bits += 6;
        // Example "TWE=": T (19) and W (22) make 12 bits, giving 0x4D 'M' with 4 bits left; E (4)
        // makes 10, giving 0x61 'a'; the 2 leftover bits and "=" are dropped, so the result is
        // "Ma".
        if (bits >= 8) {
            bits -= 8;
            bytes.push_back(static_cast<char>((accumulator >> bits) & 0xFF));
        }
    }
    return bytes;
}

std::string Shorten(const Json& value) {
    std::string text = value.dump();
    // The result is at most 80 characters: 77 kept and "..." added.
    if (text.size() > 80) {
        text.resize(77);
        text += "...";
    }
    return text;
}

// The index is the first byte that differs. When one string is a prefix of the other, it equals
// the shorter string's length.
std::string FirstDifference(const std::string& a, const std::string& b) {
    std::size_t i = 0;
    while (i < a.size() && i < b.size() && a[i] == b[i]) {
        ++i;
    }
    return "source " + std::to_string(a.size()) + " bytes, output " + std::to_string(b.size()) +
           " bytes, first difference at byte " + std::to_string(i);
}

// An indirect object as qpdf writes it: {"value": v} or {"stream": {"dict": d, "data": s}}.
struct ObjectView {
    const Json* Value = &kNull;     // the value, or a stream's dictionary
    const Json* Data = nullptr;     // base64 stream data; null for other objects
    const Json* Identity = nullptr; // the object's entry when reached through a reference
};

} // namespace

// Holds the parsed JSON and the indexes that point into it. Root is not changed after Index, and
// the State sits behind a unique_ptr, so moving a document keeps every stored pointer valid.
struct QpdfJsonDocument::State {
    Json Root;
    std::string Error;
    const Json* Objects = nullptr;
    const Json* Trailer = &kNull;
    std::vector<const Json*> Pages; // object entries in page order
    // Each page object's entry mapped to its 0-based position in Pages. Pages in two files are
    // matched by this position.
    std::unordered_map<const Json*, std::size_t> PageIndex;
    std::unordered_set<const Json*> PageTreeNodes;
    std::unordered_map<std::string, const Json*> DestsByName;   // catalog /Dests
    std::unordered_map<std::string, const Json*> DestsByString; // /Names /Dests name tree

    // Follows a single reference. A non-reference resolves to itself with no Identity. A reference
    // gives the object's entry as Identity and, for a stream, its dictionary as Value and its data
    // as Data.
    ObjectView Resolve(const Json& value) const {
        ObjectView view;
        if (!IsReference(value)) {
            view.Value = &value;
            return view;
        }
        // qpdf keys its objects "obj:N G R", so the reference text is looked up with that prefix.
        const auto found = Objects->find("obj:" + value.get_ref<const std::string&>());
        if (found == Objects->end()) {
            return view; // a reference to a missing object means null
        }
        view.Identity = &*found;
        if (const auto stream = found->find("stream"); stream != found->end()) {
            const auto dict = stream->find("dict");
            const auto data = stream->find("data");
            // A stream lacking "dict" or "data" gets kNull rather than nullptr, so a non-null Data
            // still marks the object as a stream.
            view.Value = dict != stream->end() ? &*dict : &kNull;
            view.Data = data != stream->end() ? &*data : &kNull;
        } else if (const auto plain = found->find("value"); plain != found->end()) {
            view.Value = &*plain;
        }
        return view;
    }

    // Looks up `key` and resolves one reference. A non-dictionary or an absent key gives kNull, so
    // chained lookups such as Entry(Entry(catalog, "/Names"), "/Dests") simply end in null.
    const Json& Entry(const Json& dict, const char* key) const {
        if (!dict.is_object()) {
            return kNull;
        }
        const auto found = dict.find(key);
        return found == dict.end() ? kNull : *Resolve(*found).Value;
    }

    void Index();
    void IndexPageTree();
    void IndexNamedDestinations();
};

// Objects and Trailer must be set before the pages are resolved, and before IndexPageTree and
// IndexNamedDestinations read the catalog through Trailer. On any shape error Objects stays null,
// so Loaded() is false.
void QpdfJsonDocument::State::Index() {
    const auto qpdf = Root.find("qpdf");
    if (qpdf == Root.end() || !qpdf->is_array() || qpdf->size() < 2 || !(*qpdf)[1].is_object()) {
        Error = "qpdf's JSON has no object list";
        return;
    }
    Objects = &(*qpdf)[1];
    if (const auto trailer = Objects->find("trailer"); trailer != Objects->end()) {
        if (const auto value = trailer->find("value"); value != trailer->end()) {
            Trailer = &*value;
        }
    }
    if (const auto pages = Root.find("pages"); pages != Root.end() && pages->is_array()) {
        for (const Json& page : *pages) {
            // A page entry without "object" resolves a null value, which has no Identity, so that
            // page is left out of Pages.
            const ObjectView view = Resolve(page.value("object", Json()));
            if (view.Identity != nullptr) {
                // If one object is listed twice, emplace keeps its first position while Pages
                // still holds both entries.
                PageIndex.emplace(view.Identity, Pages.size());
                Pages.push_back(view.Identity);
            }
        }
    }
    IndexPageTree();
    IndexNamedDestinations();
}

// Intermediate /Pages nodes: they vanish when a writer flattens the tree.
void QpdfJsonDocument::State::IndexPageTree() {
    // Walks /Kids with an explicit stack, starting at the catalog's /Pages, which is recorded too.
    // Objects already in PageIndex are neither recorded nor descended into. The insert into
    // PageTreeNodes doubles as the visited check, so a /Kids cycle ends.
    const Json& catalog = Entry(*Trailer, "/Root");
    std::vector<const Json*> pending;
    if (catalog.is_object() && catalog.contains("/Pages")) {
        // The unresolved entry is pushed; Resolve runs when it is popped, which supplies the
        // Identity used for the checks.
        pending.push_back(&catalog["/Pages"]);
    }
    while (!pending.empty()) {
        const Json* reference = pending.back();
        pending.pop_back();
        const ObjectView view = Resolve(*reference);
        if (view.Identity == nullptr || PageIndex.count(view.Identity) != 0 ||
            !PageTreeNodes.insert(view.Identity).second) {
            continue;
        }
        const Json& kids = Entry(*view.Value, "/Kids");
        if (kids.is_array()) {
            for (const Json& kid : kids) {
                pending.push_back(&kid);
            }
        }
    }
}

void QpdfJsonDocument::State::IndexNamedDestinations() {
    // Two sources are read: the catalog's /Dests dictionary, keyed by name ("/Intro"), and the
    // /Names /Dests name tree, keyed by qpdf's string form ("u:Intro"). On a duplicate key,
    // emplace keeps the first one met.
    const Json& catalog = Entry(*Trailer, "/Root");
    const Json& dests = Entry(catalog, "/Dests");
    if (dests.is_object()) {
        for (const auto& [key, value] : dests.items()) {
            DestsByName.emplace(key, &value);
        }
    }
    const Json& tree = Entry(Entry(catalog, "/Names"), "/Dests");
    // When there is no tree, this is kNull, and the is_object check empties the loop at once.
    std::vector<const Json*> pending{&tree};
    std::unordered_set<const Json*> seen;
    while (!pending.empty()) {
        const Json* node = pending.back();
        pending.pop_back();
        // Nodes are tracked by their resolved value's address, so a tree that loops back on itself
        // is walked once.
        if (!node->is_object() || !seen.insert(node).second) {
            continue;
        }
        const Json& names = Entry(*node, "/Names");
        // /Names alternates key and value. In [(a) d1 (b) d2 (c)] the trailing (c) has no value
        // and is skipped because i + 1 < size fails.
        for (std::size_t i = 0; names.is_array() && i + 1 < names.size(); i += 2) {
            if (names[i].is_string()) {
                DestsByString.emplace(names[i].get<std::string>(), &names[i + 1]);
            }
        }
        const Json& kids = Entry(*node, "/Kids");
        for (std::size_t i = 0; kids.is_array() && i < kids.size(); ++i) {
            pending.push_back(Resolve(kids[i]).Value);
        }
    }
}

// Every document owns a State from the start, so m_state is null only in a moved-from object.
QpdfJsonDocument::QpdfJsonDocument() : m_state(std::make_unique<State>()) {}

QpdfJsonDocument::QpdfJsonDocument(const std::filesystem::path& file, const std::string& password)
    : QpdfJsonDocument() {
    // Only the "qpdf" and "pages" keys are asked for. Stream data comes inline as base64, and with
    // --decode-level=all every filter qpdf can undo is removed, so data is compared decoded.
    std::string command = "qpdf --json=2 --json-key=qpdf --json-key=pages "
                          "--json-stream-data=inline --decode-level=all ";
    if (!password.empty()) {
        // The option and the password are quoted together as one shell word.
        command += ShellQuote("--password=" + password) + " ";
    }
    command += ShellQuote(file.string()) + " 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        m_state->Error = "qpdf could not be started";
        return;
    }
    std::string text;
    std::array<char, 1 << 16> buffer{};
    std::size_t got = 0;
    while ((got = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0) {
        text.append(buffer.data(), got);
    }
    const int status = pclose(pipe);
    // Only empty output counts as failure here. A nonzero exit with JSON, as when qpdf warns, is
    // still parsed. The status shows as -1 when qpdf did not exit normally.
    if (text.empty()) {
        m_state->Error = "qpdf wrote no JSON for " + file.string() + " (exit status " +
                         std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : -1) + ")";
        return;
    }
    *this = FromJsonText(text);
    if (!m_state->Error.empty()) {
        m_state->Error += " (" + file.string() + ")";
    }
}

QpdfJsonDocument QpdfJsonDocument::FromJsonText(const std::string& jsonText) {
    QpdfJsonDocument document;
    // Without exceptions, malformed text gives a discarded value instead of throwing.
    document.m_state->Root = Json::parse(jsonText, nullptr, false);
    if (document.m_state->Root.is_discarded()) {
        document.m_state->Error = "qpdf's JSON does not parse";
        return document;
    }
    document.m_state->Index();
    return document;
}

QpdfJsonDocument::~QpdfJsonDocument() = default;
QpdfJsonDocument::QpdfJsonDocument(QpdfJsonDocument&&) noexcept = default;
QpdfJsonDocument& QpdfJsonDocument::operator=(QpdfJsonDocument&&) noexcept = default;

bool QpdfJsonDocument::Loaded() const {
    // Both are needed: Index can return early without setting an error only if it never ran, and a
    // parse failure sets an error with Objects still null.
    return m_state->Error.empty() && m_state->Objects != nullptr;
}

const std::string& QpdfJsonDocument::Error() const {
    return m_state->Error;
}

std::string LosslessComparison::Report() const {
    // A load error takes the place of the difference list.
    if (!Error.empty()) {
        return Error;
    }
    std::string text = std::to_string(DifferenceCount) + " difference(s):";
    for (const std::string& line : Differences) {
        text += "\n  " + line;
    }
    // More differences were counted than kept (the list stops at kMaxReported), so "..." marks the
    // rest.
    if (DifferenceCount > Differences.size()) {
        text += "\n  ...";
    }
    return text;
}

namespace {

using State = QpdfJsonDocument::State;

// Where a value sits, which decides the differences that are allowed for it.
// ContentMap is below a Type 3 font's /CharProcs or an annotation's /AP, where streams are
// page descriptions.
enum class Place : char { Plain, Catalog, Info, OutlineRoot, OutlineItem, ContentMap };

// Allowed: entries that a writer recomputes or replaces on purpose.
bool IgnoredKey(Place place, bool isStream, const std::string& key) {
    // Stream data is compared after qpdf has decoded it, so a stream's length and encoding entries
    // may change freely in any place.
    const bool streamEncoding = key == "/Length" || key == "/Filter" || key == "/DecodeParms";
    if (isStream && streamEncoding) {
        return true;
    }
    switch (place) {
    case Place::Catalog:
        return key == "/Pages"; // compared page by page instead
    case Place::Info:
        return key == "/Producer" || key == "/ModDate";
    case Place::OutlineRoot:
        return key == "/Count" || key == "/Last";
    case Place::OutlineItem:
        return key == "/Count" || key == "/Parent" || key == "/Prev" || key == "/Last";
    case Place::Plain:
    case Place::ContentMap:
        break;
    }
    return false;
}

// Allowed: the outline links that are followed keep their meaning as outline items.
Place PlaceOfEntry(Place parent, const std::string& key) {
    // Places follow links: the catalog's /Outlines gives the outline root, its /First an item, and
    // an item's /First and /Next stay items. Since /Prev, /Parent and /Last are ignored, only
    // forward links are walked. Below /CharProcs or /AP everything stays ContentMap; any other
    // entry resets to Plain.
    if (parent == Place::Catalog && key == "/Outlines") {
        return Place::OutlineRoot;
    }
    if ((parent == Place::OutlineRoot && key == "/First") ||
        (parent == Place::OutlineItem && (key == "/First" || key == "/Next"))) {
        return Place::OutlineItem;
    }
    if (parent == Place::ContentMap || key == "/CharProcs" || key == "/AP") {
        return Place::ContentMap;
    }
    return Place::Plain;
}

// Allowed: a real number moved by at most 0.00005 (a writer that keeps four decimals).
bool NumbersMatch(const Json& a, const Json& b) {
    // Two integers must be equal. Otherwise both become doubles and may differ by 0.00005, plus
    // 1e-12 to absorb binary rounding: 0.33333 against 0.3333 passes (0.00003), while 1 against
    // 1.0001 is reported.
    if (a.is_number_integer() && b.is_number_integer()) {
        return a.get<std::int64_t>() == b.get<std::int64_t>();
    }
    return std::fabs(a.get<double>() - b.get<double>()) <= 0.00005 + 1e-12;
}

// Allowed: the catalog's XMP packet may be rewritten or newly made; only its loss counts.
bool IsMetadataEntry(Place place, const std::string& key) {
    // Only the contents are let through. CompareDictionary checks for a missing entry before it
    // asks this, so losing /Metadata is still reported.
    return place == Place::Catalog && key == "/Metadata";
}

// A destination entry: /Dest anywhere, or /D of a GoTo action.
bool IsDestinationEntry(const State& doc, const Json& dict, const std::string& key) {
    // /D counts only in a dictionary whose /S resolves to /GoTo. Any other /D is compared as an
    // ordinary value.
    if (key == "/Dest") {
        return true;
    }
    if (key != "/D") {
        return false;
    }
    const Json& action = doc.Entry(dict, "/S");
    return action.is_string() && action.get_ref<const std::string&>() == "/GoTo";
}

// The explicit destination a name or string stands for, or null when the source has none.
const Json* NamedDestination(const State& doc, const Json& name) {
    // The caller passes a name or a text string only. A name is looked up in the catalog's /Dests
    // first and then in the name tree as its "u:" string form, so /Intro also finds "u:Intro". A
    // string is looked up in the tree as it stands.
    const std::string& text = name.get_ref<const std::string&>();
    const Json* found = nullptr;
    if (IsName(name)) {
        if (const auto it = doc.DestsByName.find(text); it != doc.DestsByName.end()) {
            found = it->second;
        } else if (const auto tree = doc.DestsByString.find("u:" + text.substr(1));
                   tree != doc.DestsByString.end()) {
            found = tree->second;
        }
    } else if (const auto it = doc.DestsByString.find(text); it != doc.DestsByString.end()) {
        found = it->second;
    }
    if (found == nullptr) {
        return nullptr;
    }
    const Json* value = doc.Resolve(*found).Value;
    // The target may be an explicit destination array or a dictionary holding one under /D; the
    // dictionary form yields its resolved /D, or null when /D is absent.
    if (value->is_object()) { // << /D [...] >> form
        const auto inner = value->find("/D");
        return inner == value->end() ? nullptr : doc.Resolve(*inner).Value;
    }
    return value;
}

// Paths are kept as a table of parent-linked segments, so each task carries a 32-bit index and the
// text is built only when a difference is reported. m_assumedEqual records every pair of indirect
// objects already entered; it saves repeated work on shared objects and ends cycles.
class Comparer {
public:
    Comparer(const State& source, const State& output, LosslessComparison& result,
             ContentComparison content)
        : m_src(source), m_out(output), m_result(result), m_content(content) {}

    void Run() {
        const Json& srcTrailer = *m_src.Trailer;
        const Json& outTrailer = *m_out.Trailer;
        // Only keys present in the source's trailer are seeded, so an /Info that exists only in
        // the output is not reported.
        for (const char* key : {"/Root", "/Info"}) {
            const Json& src =
                srcTrailer.is_object() && srcTrailer.contains(key) ? srcTrailer[key] : kNull;
            if (src.is_null()) {
                continue;
            }
            const Json& out =
                outTrailer.is_object() && outTrailer.contains(key) ? outTrailer[key] : kNull;
            Push(src, out, NewPath(kNoParent, key),
                 std::string_view(key) == "/Root" ? Place::Catalog : Place::Info);
        }
        // Page tasks queued here join the same queue as the trailer's. The catalog's /Pages is
        // ignored, so pages are reached only through this call.
        ComparePages();
        while (!m_pending.empty()) {
            const Task task = m_pending.front();
            m_pending.pop_front();
            Compare(task);
        }
    }

private:
    // Marks a root path segment and ends the climb in PathText.
    static constexpr std::uint32_t kNoParent = UINT32_MAX;

    struct PathNode {
        std::uint32_t Parent;
        std::string Segment;
    };
    struct Task {
        const Json* Src;
        const Json* Out;
        std::uint32_t Path;
        Place Where;
    };
    // Place is part of the key because allowances differ by place: the same pair met as Plain and
    // as ContentMap is compared once under each. A side that is not indirect is keyed by its
    // value's address.
    struct PairKey {
        const void* Src;
        const void* Out;
        Place Where;
        bool operator==(const PairKey&) const = default;
    };
    struct PairHash {
        std::size_t operator()(const PairKey& key) const {
            const std::hash<const void*> h;
            return h(key.Src) * 31 + h(key.Out) * 7 + static_cast<std::size_t>(key.Where);
        }
    };

    std::uint32_t NewPath(std::uint32_t parent, std::string segment) {
        m_paths.push_back({parent, std::move(segment)});
        return static_cast<std::uint32_t>(m_paths.size() - 1);
    }

    // Climbs from the node to the root, then joins the segments from the root down. "page1",
    // "/Resources", "/Font" and "[0]" give "page1/Resources/Font[0]".
    std::string PathText(std::uint32_t node) const {
        std::vector<const std::string*> segments;
        for (; node != kNoParent; node = m_paths[node].Parent) {
            segments.push_back(&m_paths[node].Segment);
        }
        std::string text;
        for (auto it = segments.rbegin(); it != segments.rend(); ++it) {
            text += **it;
        }
        return text;
    }

    void Report(std::uint32_t path, const std::string& what) {
        // The count always grows; only the first kMaxReported messages are kept.
        ++m_result.DifferenceCount;
        if (m_result.Differences.size() < LosslessComparison::kMaxReported) {
            m_result.Differences.push_back(PathText(path) + ": " + what);
        }
    }

    void Push(const Json& src, const Json& out, std::uint32_t path, Place where) {
        m_pending.push_back({&src, &out, path, where});
    }

    // Allowed: the page tree's shape. Pages are compared by position, each with its inherited
    // attributes pushed down and without /Parent; a page's /Contents as joined content.
    void ComparePages() {
        // A page count mismatch is reported once, then only the common leading pages are compared.
        // With 3 source pages and 2 output pages, pages 1 and 2 are compared.
        const std::size_t count = std::max(m_src.Pages.size(), m_out.Pages.size());
        if (m_src.Pages.size() != m_out.Pages.size()) {
            Report(NewPath(kNoParent, "/Root/Pages"),
                   "source has " + std::to_string(m_src.Pages.size()) + " pages, output " +
                       std::to_string(m_out.Pages.size()));
        }
        for (std::size_t i = 0; i < count && i < m_src.Pages.size() && i < m_out.Pages.size();
             ++i) {
            const std::uint32_t path = NewPath(kNoParent, "page" + std::to_string(i + 1));
            const Json& src = EffectivePage(m_src, *m_src.Pages[i]);
            const Json& out = EffectivePage(m_out, *m_out.Pages[i]);
            // /Parent is skipped because the tree shape may change. /Contents is compared as
            // joined content below, so splitting or merging content streams passes.
            CompareDictionary(src, out, path, Place::Plain, false, {"/Parent", "/Contents"});
            const std::string srcContent = JoinedContent(m_src, src);
            const std::string outContent = JoinedContent(m_out, out);
            if (const auto difference = ContentDifference(srcContent, outContent)) {
                Report(NewPath(path, "/Contents"), "page content differs (" + *difference + ")");
            }
        }
    }

    const Json& EffectivePage(const State& doc, const Json& entry) {
        // Works on a copy, filling each inheritable key the page lacks from the nearest ancestor
        // that has it. The page's own value, or a closer ancestor's, wins.
        Json page = entry.value("value", Json::object());
        if (!page.is_object()) {
            page = Json::object();
        }
        std::unordered_set<const Json*> seen;
        const Json* node = &page;
        for (int depth = 0; depth < 10000; ++depth) {
            const auto parent = node->find("/Parent");
            if (parent == node->end()) {
                break;
            }
            const ObjectView up = doc.Resolve(*parent);
            // The climb stops at a reference to a missing object, at a node already seen (a
            // /Parent cycle), at a non-dictionary, or after 10000 levels.
            if (up.Identity == nullptr || !seen.insert(up.Identity).second ||
                !up.Value->is_object()) {
                break;
            }
            node = up.Value;
            for (const char* key : {"/Resources", "/MediaBox", "/CropBox", "/Rotate"}) {
                if (!page.contains(key) && node->contains(key)) {
                    page[key] = (*node)[key];
                }
            }
        }
        // A deque keeps its earlier elements in place on push_back. The returned reference must
        // stay valid because tasks queued later point into the copy.
        m_pageCopies.push_back(std::move(page));
        return m_pageCopies.back();
    }

    // /Contents may be one stream or an array of them. Array items that are not streams are
    // skipped.
    static std::string JoinedContent(const State& doc, const Json& page) {
        std::vector<ObjectView> streams;
        if (const auto contents = page.find("/Contents"); contents != page.end()) {
            const ObjectView view = doc.Resolve(*contents);
            if (view.Data != nullptr) {
                streams.push_back(view);
            } else if (view.Value->is_array()) {
                for (const Json& item : *view.Value) {
                    streams.push_back(doc.Resolve(item));
                }
            }
        }
        std::string joined;
        bool first = true;
        for (const ObjectView& stream : streams) {
            if (stream.Data == nullptr || !stream.Data->is_string()) {
                continue;
            }
            const std::string data = Base64Decode(stream.Data->get_ref<const std::string&>());
            const Json& marker = doc.Entry(*stream.Value, "/LC");
            if (data.empty() && marker.is_string() &&
                marker.get_ref<const std::string&>() == "/mZrq") {
                continue; // the empty stream content compression appends
            }
            // A newline between streams keeps the last token of one from fusing with the first
            // token of the next: "q" and "Q" join as "q\nQ".
            if (!first) {
                joined += '\n';
            }
            joined += data;
            first = false;
        }
        return joined;
    }

    // nullopt means no difference. Token mode defers to ContentTokenDifference; otherwise the
    // bytes must be equal.
    std::optional<std::string> ContentDifference(const std::string& a, const std::string& b) const {
        if (m_content == ContentComparison::Tokens) {
            return ContentTokenDifference(a, b);
        }
        return a == b ? std::nullopt : std::optional<std::string>(FirstDifference(a, b));
    }

    // A form XObject or tiling pattern wherever it is met, and any stream below /CharProcs
    // or /AP.
    bool IsContentStream(const Json& dict, Place where) const {
        // Judged from the source's dictionary alone.
        const Json& subtype = m_src.Entry(dict, "/Subtype");
        const Json& patternType = m_src.Entry(dict, "/PatternType");
        return where == Place::ContentMap || (subtype.is_string() && subtype == "/Form") ||
               (patternType.is_number() && patternType == 1);
    }

    void Compare(const Task& task) {
        // Pairs with no Identity on either side are direct values; they are compared every time
        // they are met and are never deduplicated.
        const ObjectView src = m_src.Resolve(*task.Src);
        const ObjectView out = m_out.Resolve(*task.Out);
        if (src.Identity != nullptr || out.Identity != nullptr) {
            // Page and page-tree references are settled by CompareIdentities and never compared by
            // value.
            if (!CompareIdentities(src, out, task.Path)) {
                return;
            }
            const PairKey key{src.Identity ? static_cast<const void*>(src.Identity) : src.Value,
                              out.Identity ? static_cast<const void*>(out.Identity) : out.Value,
                              task.Where};
            // The key goes in before the pair's children are queued, so a cycle that leads back to
            // this pair stops here.
            if (!m_assumedEqual.insert(key).second) {
                return; // already compared, or being compared further up: assumed equal
            }
        }
        if ((src.Data == nullptr) != (out.Data == nullptr)) {
            Report(task.Path,
                   src.Data ? "a stream became another object" : "an object became a stream");
            return;
        }
        CompareValues(*src.Value, *out.Value, task.Path, task.Where, src.Data != nullptr);
        // The base64 texts are compared first, and data is decoded only when they differ.
        if (src.Data != nullptr && *src.Data != *out.Data) {
            const std::string a = Base64Decode(src.Data->get<std::string>());
            const std::string b = Base64Decode(out.Data->get<std::string>());
            const std::optional<std::string> undone =
                WithoutAddedFilters(*src.Value, *out.Value, b);
            if (undone && *undone == a) {
                // compressed again in front of filters qpdf cannot undo: the same data
            } else if (!IsContentStream(*src.Value, task.Where)) {
                Report(task.Path, "stream data differs (" + FirstDifference(a, b) + ")");
            } else if (const auto difference = ContentDifference(a, b)) {
                Report(task.Path, "content differs (" + *difference + ")");
            }
        }
    }

    // A stream's filter names as qpdf leaves them: only those it could not undo.
    static std::vector<std::string> FilterNames(const State& doc, const Json& dict) {
        // With --decode-level=all, any filter still listed is one qpdf could not undo. An array
        // item that is not a name becomes an empty string, keeping positions aligned while
        // matching no filter.
        std::vector<std::string> names;
        const Json& filter = doc.Entry(dict, "/Filter");
        if (IsName(filter)) {
            names.push_back(filter.get<std::string>());
        } else if (filter.is_array()) {
            for (const Json& item : filter) {
                const Json& name = *doc.Resolve(item).Value;
                names.push_back(IsName(name) ? name.get<std::string>() : std::string());
            }
        }
        return names;
    }

    // Allowed: a stream whose filters qpdf cannot undo (an unknown filter), compressed once
    // more in front of them. qpdf then hands over both streams still encoded; the output's
    // added /FlateDecode or /RunLengthDecode filters are undone here, and what is left must be
    // the source's data under the source's filters. nullopt when the output is not so made.
    std::optional<std::string> WithoutAddedFilters(const Json& srcDict, const Json& outDict,
                                                   std::string data) const {
        // The source's filters must be the output's last ones, with at least one filter added in
        // front. Source [/X] and output [/FlateDecode /X]: one pass inflates the data, and the
        // result must equal the source's data.
        const std::vector<std::string> srcFilters = FilterNames(m_src, srcDict);
        const std::vector<std::string> outFilters = FilterNames(m_out, outDict);
        if (srcFilters.empty() || outFilters.size() <= srcFilters.size() ||
            !std::equal(srcFilters.begin(), srcFilters.end(),
                        outFilters.end() - static_cast<std::ptrdiff_t>(srcFilters.size()))) {
            return std::nullopt;
        }
        // Filters are undone in array order, the first listed first. An added filter other than
        // Flate or RunLength leaves decoded empty and ends the attempt.
        for (std::size_t i = 0; i + srcFilters.size() < outFilters.size(); ++i) {
            std::optional<std::string> decoded;
            if (outFilters[i] == "/FlateDecode") {
                decoded = InflateData(data);
            } else if (outFilters[i] == "/RunLengthDecode") {
                decoded = RunLengthDecodeData(data);
            }
            if (!decoded) {
                return std::nullopt;
            }
            data = std::move(*decoded);
        }
        return data;
    }

    // Pages match by position and page-tree nodes match each other; returns whether the
    // pair needs comparing by value.
    bool CompareIdentities(const ObjectView& src, const ObjectView& out, std::uint32_t path) {
        // If either side is a page, the pair is never compared by value. A report is made only
        // when positions differ or one side is not a page: a link to page 3 that now reaches page
        // 4 gives "refers to page 3 in the source, page 4 in the output".
        const auto srcPage =
            src.Identity ? m_src.PageIndex.find(src.Identity) : m_src.PageIndex.end();
        const auto outPage =
            out.Identity ? m_out.PageIndex.find(out.Identity) : m_out.PageIndex.end();
        const bool srcIsPage = srcPage != m_src.PageIndex.end();
        const bool outIsPage = outPage != m_out.PageIndex.end();
        if (srcIsPage || outIsPage) {
            if (!srcIsPage || !outIsPage || srcPage->second != outPage->second) {
                Report(path, "refers to " + PageText(srcIsPage, srcIsPage ? srcPage->second : 0) +
                                 " in the source, " +
                                 PageText(outIsPage, outIsPage ? outPage->second : 0) +
                                 " in the output");
            }
            return false;
        }
        const bool srcIsNode = src.Identity && m_src.PageTreeNodes.count(src.Identity) != 0;
        const bool outIsNode = out.Identity && m_out.PageTreeNodes.count(out.Identity) != 0;
        // Nodes present on both sides pass without comparison. A node on only one side falls
        // through to comparison by value.
        if (srcIsNode && outIsNode) {
            return false;
        }
        return true;
    }

    static std::string PageText(bool isPage, std::size_t index) {
        return isPage ? "page " + std::to_string(index + 1) : "no page";
    }

    void CompareValues(const Json& src, const Json& out, std::uint32_t path, Place where,
                       bool isStream) {
        // Numbers are checked first, so an integer against a real is judged by NumbersMatch and
        // not by JSON type.
        if (src.is_number() && out.is_number()) {
            if (!NumbersMatch(src, out)) {
                Report(path, "number " + src.dump() + " became " + out.dump());
            }
            return;
        }
        // Names and strings are both JSON strings, so a name that became a string or the reverse
        // is caught separately.
        if (src.type() != out.type() || (src.is_string() && IsName(src) != IsName(out))) {
            Report(path, Shorten(src) + " became " + Shorten(out));
            return;
        }
        if (src.is_array()) {
            if (src.size() != out.size()) {
                Report(path, "array of " + std::to_string(src.size()) + " items became " +
                                 std::to_string(out.size()) + " items: " + Shorten(out));
                return;
            }
            // Items are queued as Plain whatever the array's place.
            for (std::size_t i = 0; i < src.size(); ++i) {
                Push(src[i], out[i], NewPath(path, "[" + std::to_string(i) + "]"), Place::Plain);
            }
            return;
        }
        if (src.is_object()) {
            CompareDictionary(src, out, path, where, isStream, {});
            return;
        }
        // What remains are scalars: booleans, nulls and strings, including names, which must match
        // exactly.
        if (src != out) {
            Report(path, Shorten(src) + " became " + Shorten(out));
        }
    }

    // An entry whose value resolves to null counts as absent, which also covers a reference to a
    // missing object. Source entries are checked for loss and queued for comparison; output
    // entries are then checked for additions.
    void CompareDictionary(const Json& src, const Json& out, std::uint32_t path, Place where,
                           bool isStream, std::initializer_list<std::string_view> skipped) {
        const auto skip = [&](const std::string& key) {
            for (const std::string_view s : skipped) {
                if (key == s) {
                    return true;
                }
            }
            return IgnoredKey(where, isStream, key);
        };
        for (const auto& [key, srcValue] : src.items()) {
            if (skip(key) || m_src.Resolve(srcValue).Value->is_null()) {
                continue;
            }
            const auto outValue = out.find(key);
            if (outValue == out.end() || m_out.Resolve(*outValue).Value->is_null()) {
                Report(NewPath(path, key), "missing in the output");
                continue;
            }
            if (IsMetadataEntry(where, key)) {
                continue;
            }
            const std::uint32_t entryPath = NewPath(path, key);
            // The path node is made once and shared by both outcomes.
            if (IsDestinationEntry(m_src, src, key) &&
                ComparedAsNamedDestination(srcValue, *outValue, entryPath)) {
                continue;
            }
            Push(srcValue, *outValue, entryPath, PlaceOfEntry(where, key));
        }
        for (const auto& [key, outValue] : out.items()) {
            if (!skip(key) && !IsMetadataEntry(where, key) && !src.contains(key) &&
                !m_out.Resolve(outValue).Value->is_null()) {
                Report(NewPath(path, key), "added in the output: " + Shorten(outValue));
            }
        }
    }

    // Allowed: a named destination written as the explicit destination it names.
    bool ComparedAsNamedDestination(const Json& srcValue, const Json& outValue,
                                    std::uint32_t path) {
        // Applies only when the source holds a name or string and the output holds neither. When
        // both hold names, false lets them compare as ordinary values. True means the entry is
        // handled: reported, or its target queued.
        const Json& src = *m_src.Resolve(srcValue).Value;
        const Json& out = *m_out.Resolve(outValue).Value;
        if (!(IsName(src) || IsTextString(src)) || IsName(out) || IsTextString(out)) {
            return false;
        }
        const Json* target = NamedDestination(m_src, src);
        if (target == nullptr) {
            Report(path, "named destination " + Shorten(src) +
                             " is not in the source, output has " + Shorten(out));
            return true;
        }
        // The source's target goes against the output's explicit destination, so its page
        // references meet CompareIdentities: /Intro standing for [3 0 R /Fit] must point to the
        // same page position as the output's array.
        Push(*target, out, path, Place::Plain);
        return true;
    }

    const State& m_src;
    const State& m_out;
    LosslessComparison& m_result;
    ContentComparison m_content;
    std::deque<Task> m_pending;
    // Only grows; tasks keep indexes into it until the comparison ends.
    std::vector<PathNode> m_paths;
    std::deque<Json> m_pageCopies;
    std::unordered_set<PairKey, PairHash> m_assumedEqual;
};

} // namespace

LosslessComparison CompareLossless(const QpdfJsonDocument& source, const QpdfJsonDocument& output,
                                   ContentComparison content) {
    LosslessComparison result;
    // The side that failed to load is named, and no comparison runs.
    if (!source.Loaded()) {
        result.Error = "source: " + source.Error();
        return result;
    }
    if (!output.Loaded()) {
        result.Error = "output: " + output.Error();
        return result;
    }
    Comparer(source.Data(), output.Data(), result, content).Run();
    return result;
}

LosslessComparison CompareLossless(const std::filesystem::path& source,
                                   const std::filesystem::path& output, const std::string& password,
                                   ContentComparison content) {
    // Both files use the same password, and each is read by a separate run of qpdf.
    return CompareLossless(QpdfJsonDocument(source, password), QpdfJsonDocument(output, password),
                           content);
}

} // namespace testsupport
