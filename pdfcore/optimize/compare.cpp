/*
 * Compares a source document with a candidate and reports either sameness or the first difference,
 * named by a path such as "page2/Resources/Font". Run queues every page pair and, when the scope
 * is Everything, the trailer's /Info and /Root. The page tasks are pushed last, so they are worked
 * first. Work runs depth first off an explicit stack: each Step compares one pair, checks plain
 * scalar members on the spot and pushes the other members as child tasks. Pairs reached indirectly
 * are remembered with their mode, so a pair met again counts as equal, and a budget on that set
 * bounds the whole run. Path segments form a shared tree that is turned into text only when Differ
 * records a difference.
 */
#include "optimize/compare.h"

#include "document.h"
#include "optimize/compare_content.h"
#include "optimize/compare_destinations.h"
#include "optimize/compare_pages.h"
#include "optimize/compare_streams.h"
#include "optimize/compare_values.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <functional>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace pdfcore {

namespace {

// A writer that keeps four decimals moves a real by at most half of the last one; the rest
// absorbs the binary rounding of the two decimal texts.
bool CloseEnough(double a, double b) {
    // Allows an absolute gap of 0.00005 plus a tiny relative term: 1.23456 vs 1.2346 differ by
    // 0.00004 and pass, while 1.2345 vs 1.2347 differ by 0.0002 and fail.
    return std::fabs(a - b) <= 0.00005 + 1e-12 * std::max(1.0, std::fabs(a));
}

// How a pair of values is compared besides plain value equality.
enum class TMode : std::uint8_t {
    // Plain ignores no key, and it is the only mode whose scalar members Member checks inline.
    Plain,
    Page,    // a page: joined content, inherited entries pushed down, /Parent ignored
    Outline, // the outline root or an item: /Count /Parent /Prev /Last are rewritten on save
    Info,    // the information dictionary: /Producer and /ModDate are set on save
    Catalog, // /Pages is the page list; a rewritten or new /Metadata packet is fine
    OrEmpty, // a dictionary that means the same absent or empty (/Resources, filter parameters)
    // Where a stream is a page description: a Type 3 font's /CharProcs and an annotation's
    // /AP, down through the appearance states.
    ContentMap,
};

// One pending comparison; A and B may still be references, and Step resolves them with ValueOf.
struct TTask {
    TPDFObject* A = nullptr; // source side
    TPDFObject* B = nullptr; // candidate side
    TMode Mode = TMode::Plain;
    // Index into m_paths for the node naming this pair; -1 is the root, with no prefix.
    std::int32_t Path = -1;
    // -1 means the position is not known yet; Step then looks the objects up in the page indexes.
    std::int32_t PageA = -1; // positions in the page lists, for pages met in the page list
    std::int32_t PageB = -1;
};

// One segment of a path tree: children share their parent's prefix, so each task stores one short
// segment and not the whole path.
struct TPathNode {
    std::int32_t Parent = -1;
    std::string Segment;
};

// The mode is part of the key, so the same two objects compared under different modes are each
// compared once.
struct TPairKey {
    const TPDFObject* A;
    const TPDFObject* B;
    TMode Mode;
    bool operator==(const TPairKey&) const = default;
};

struct TPairHash {
    std::size_t operator()(const TPairKey& key) const {
        const std::size_t a = std::hash<const void*>()(key.A);
        const std::size_t b = std::hash<const void*>()(key.B);
        // Multiplying B's hash by an odd constant before the xor keeps the pairs (x, y) and (y, x)
        // apart.
        return a ^ (b * 0x9E3779B97F4A7C15ull) ^ static_cast<std::size_t>(key.Mode);
    }
};

// True only for a reference object itself, not for the object it leads to.
bool IsReference(const TPDFObject* value) {
    return As<TPDFIndRef>(value) != nullptr;
}

// A null pointer counts as a scalar, so an absent member is still compared inline.
bool IsScalar(const TPDFObject* value) {
    return value == nullptr || value->Kind == TPDFKind::Boolean ||
           value->Kind == TPDFKind::Numeric || value->Kind == TPDFKind::Name ||
           value->Kind == TPDFKind::String || value->Kind == TPDFKind::Null;
}

bool IsNameOrString(const TPDFObject* value) {
    return As<TPDFName>(value) != nullptr || As<TPDFString>(value) != nullptr;
}

// Both leaves and intermediate nodes count, so /Parent is ignored on every page tree node.
bool IsPageTreeNode(const TPDFDictionary& dictionary) {
    const std::string type = dictionary.GetTypeName();
    return type == "Page" || type == "Pages";
}

// std::to_chars writes the shortest text that reads back to the same double, and 32 bytes leave
// room for any double.
std::string NumberText(double value) {
    char text[32];
    const auto result = std::to_chars(text, text + sizeof text, value);
    return std::string(text, result.ptr);
}

// Short text for a difference message: names and strings are cut to 40 bytes plus "...", and
// compound values show only their kind, or their length for arrays.
std::string Describe(const TPDFObject* value) {
    constexpr std::size_t kShown = 40;
    if (value == nullptr) {
        return "null";
    }
    switch (value->Kind) {
    case TPDFKind::Numeric:
        return NumberText(As<TPDFNumeric>(value)->Value);
    case TPDFKind::Array:
        return "an array of " + std::to_string(As<TPDFArray>(value)->Count());
    case TPDFKind::Dictionary:
        return "a dictionary";
    case TPDFKind::Stream:
        return "a stream";
    default: {
        std::string text = value->PDFText();
        if (text.size() > kShown) {
            text.resize(kShown);
            text += "...";
        }
        return text;
    }
    }
}

// Values of different kinds never match, even a Boolean true against the number 1; two null
// pointers match.
bool ScalarsEqual(const TPDFObject* a, const TPDFObject* b) {
    if (a == nullptr || b == nullptr) {
        return a == b;
    }
    if (a->Kind != b->Kind) {
        return false;
    }
    switch (a->Kind) {
    case TPDFKind::Boolean:
        return As<TPDFBoolean>(a)->Value == As<TPDFBoolean>(b)->Value;
    case TPDFKind::Numeric:
        return CloseEnough(As<TPDFNumeric>(a)->Value, As<TPDFNumeric>(b)->Value);
    case TPDFKind::Name:
        return As<TPDFName>(a)->Value == As<TPDFName>(b)->Value;
    case TPDFKind::String:
        return As<TPDFString>(a)->Value == As<TPDFString>(b)->Value;
    default:
        return true; // two nulls
    }
}

// Reports the offset of the first differing byte, e.g. "abc" vs "abd" gives byte 2 (length 3 vs
// 3); when one side is a prefix of the other, the offset is the shorter length.
std::string BytesDifference(std::string_view what, std::string_view a, std::string_view b) {
    const auto mismatch = std::mismatch(a.begin(), a.end(), b.begin(), b.end());
    return std::string(what) + " differs at byte " + std::to_string(mismatch.first - a.begin()) +
           " (length " + std::to_string(a.size()) + " vs " + std::to_string(b.size()) + ")";
}

// /Rotate as a quarter turn in 0..359; absent or not a number means 0.
std::int32_t Rotation(TPDFObject* value) {
    const auto* number = As<TPDFNumeric>(ValueOf(value));
    const std::int32_t degrees = number != nullptr ? number->IntValue() : 0;
    // Adding 360 before the second modulo keeps negatives in range: -90 gives -90, then 270, then
    // 270; 450 gives 90. Values that are not a multiple of 90 are kept as they are, so 45 stays
    // 45.
    return ((degrees % 360) + 360) % 360;
}

// Key look-up that stays linear for dictionaries with thousands of entries (a /Dests
// dictionary, a font's glyph table).
class TKeyIndex {
public:
    // The keys are string_views into the dictionary's own names, so the dictionary must outlive
    // the index.
    explicit TKeyIndex(const TPDFDictionary& dictionary) : m_dictionary(dictionary) {
        constexpr std::int32_t kIndexedFrom = 32;
        if (dictionary.Count() >= kIndexedFrom) {
            for (const auto& [key, value] : dictionary.Entries()) {
                // emplace does not overwrite, so a repeated key keeps its first value here.
                m_index.emplace(key->Value, value);
            }
        }
    }
    TPDFObject* Find(std::string_view key) const {
        // An empty map means a dictionary under 32 entries, which is searched by the dictionary's
        // own look-up.
        if (m_index.empty()) {
            return m_dictionary.GetValue(key);
        }
        const auto found = m_index.find(key);
        return found != m_index.end() ? found->second : nullptr;
    }

private:
    const TPDFDictionary& m_dictionary;
    std::unordered_map<std::string_view, TPDFObject*> m_index;
};

// Holds all state of one comparison; Run is meant to be called once, since the page lists, pair
// set and path tree only grow.
class TComparison {
public:
    TComparison(TPDFDocument& source, TPDFDocument& candidate, VerifyScope scope,
                const TPDFCompareLimits& limits, VerifyContent content)
        : m_source(source), m_candidate(candidate), m_scope(scope), m_limits(limits),
          m_content(content), m_destinations(source) {}

    VerifyResult Run();

private:
    bool Step(const TTask& task);
    bool CompareDictionaries(const TPDFDictionary& a, const TPDFDictionary& b, TMode mode,
                             std::int32_t path, bool streamDictionary);
    bool CompareStreams(const TPDFStream& a, const TPDFStream& b, TMode mode, std::int32_t path);
    bool SameContent(std::string_view what, std::string_view a, std::string_view b,
                     std::int32_t path, std::string_view segment);
    bool CompareContents(const TPDFDictionary& pageA, const TPDFDictionary& pageB,
                         std::int32_t path);
    bool ComparePages(std::int32_t pageA, std::int32_t pageB, std::int32_t path);
    bool ComparePageLists();
    bool Member(TPDFObject* a, TPDFObject* b, TMode mode, std::int32_t path, std::string segment);
    bool Ignored(std::string_view key, TMode mode, bool streamDictionary, bool pageTreeNode) const;
    TPDFDictionary* EmptyDictionary(TPDFDocument& document, TPDFDictionary*& cache);
    std::int32_t NewPath(std::int32_t parent, std::string segment);
    std::string PathText(std::int32_t path) const;
    bool Differ(std::int32_t path, std::string_view segment, const std::string& what);

    TPDFDocument& m_source;
    TPDFDocument& m_candidate;
    VerifyScope m_scope;
    TPDFCompareLimits m_limits;
    VerifyContent m_content;
    // Built from the source only: named destinations are resolved on the source side.
    TPDFNamedDestinations m_destinations;
    std::vector<TPDFPageEntry> m_pagesA;
    std::vector<TPDFPageEntry> m_pagesB;
    std::unordered_map<const TPDFDictionary*, std::int32_t> m_pageIndexA;
    std::unordered_map<const TPDFDictionary*, std::int32_t> m_pageIndexB;
    // Every indirect pair already taken up, whether its comparison is finished or still pending.
    std::unordered_set<TPairKey, TPairHash> m_pairs;
    // Upper bound on m_pairs.size(), fixed in Run from the object counts of both documents.
    std::size_t m_pairBudget = 0;
    std::vector<TTask> m_pending;  // a stack: depth first, no recursion
    std::vector<TTask> m_children; // the members of the pair in work, pushed in reverse
    std::vector<TPathNode> m_paths;
    // Created lazily, one per document, to stand in for an absent /Info or OrEmpty value when the
    // other side has a dictionary.
    TPDFDictionary* m_emptyA = nullptr;
    TPDFDictionary* m_emptyB = nullptr;
    // Holds one message only, because every caller stops at the first false.
    std::string m_difference;
};

// Nodes are never removed, so a returned index stays valid for the whole run.
std::int32_t TComparison::NewPath(std::int32_t parent, std::string segment) {
    m_paths.push_back(TPathNode{parent, std::move(segment)});
    return static_cast<std::int32_t>(m_paths.size() - 1);
}

// Collects segments from the node up to the root and then joins them in reverse: nodes page3,
// /Resources, /Font give "page3/Resources/Font".
std::string TComparison::PathText(std::int32_t path) const {
    std::vector<const std::string*> segments;
    for (std::int32_t at = path; at >= 0; at = m_paths[static_cast<std::size_t>(at)].Parent) {
        segments.push_back(&m_paths[static_cast<std::size_t>(at)].Segment);
    }
    std::string text;
    for (auto it = segments.rbegin(); it != segments.rend(); ++it) {
        text += **it;
    }
    return text;
}

// Always returns false, so callers can write return Differ(...).
bool TComparison::Differ(std::int32_t path, std::string_view segment, const std::string& what) {
    m_difference = PathText(path);
    m_difference += segment;
    m_difference += ": ";
    m_difference += what;
    return false;
}

// The dictionary is made once per document and reused for every later absent value.
TPDFDictionary* TComparison::EmptyDictionary(TPDFDocument& document, TPDFDictionary*& cache) {
    if (cache == nullptr) {
        cache = document.Structure().NewDictionary();
    }
    return cache;
}

VerifyResult TComparison::Run() {
    m_pagesA = CollectPages(m_source);
    m_pagesB = CollectPages(m_candidate);
    for (std::size_t i = 0; i < m_pagesA.size(); ++i) {
        m_pageIndexA.emplace(m_pagesA[i].Page, static_cast<std::int32_t>(i));
    }
    for (std::size_t i = 0; i < m_pagesB.size(); ++i) {
        m_pageIndexB.emplace(m_pagesB[i].Page, static_cast<std::int32_t>(i));
    }
    // With, say, 4 pairs per object, 1000 + 1200 objects and a slack of 100, the budget is 8900
    // pairs.
    m_pairBudget =
        m_limits.PairsPerObject * (m_source.Objects().size() + m_candidate.Objects().size()) +
        m_limits.PairSlack;

    // With any other scope, only the page lists are compared.
    if (m_scope == VerifyScope::Everything) {
        m_pending.push_back(TTask{m_source.Trailer()->GetValue("Info"),
                                  m_candidate.Trailer()->GetValue("Info"), TMode::Info,
                                  NewPath(-1, "/Info")});
        m_pending.push_back(TTask{m_source.Trailer()->GetValue("Root"),
                                  m_candidate.Trailer()->GetValue("Root"), TMode::Catalog,
                                  NewPath(-1, "/Root")});
    }
    // Pages come first, so that a page is named by its number even when other objects
    // (destinations, annotations) lead to it too.
    bool same = ComparePageLists();
    // Stops at the first step that finds a difference.
    while (same && !m_pending.empty()) {
        const TTask task = m_pending.back();
        m_pending.pop_back();
        // Step fills m_children through Member, so it must start empty for each task.
        m_children.clear();
        same = Step(task);
        if (same) {
            // Reversed, so the first member ends on top and is popped next, keeping member order.
            // A failed step's children are dropped.
            m_pending.insert(m_pending.end(), m_children.rbegin(), m_children.rend());
        }
    }
    return same ? VerifyResult{true, {}} : VerifyResult{false, m_difference};
}

bool TComparison::ComparePageLists() {
    // The page count mismatch has no path: Differ is given the root, -1.
    if (m_pagesA.size() != m_pagesB.size()) {
        return Differ(-1, "page count",
                      std::to_string(m_pagesA.size()) + " pages vs " +
                          std::to_string(m_pagesB.size()));
    }
    // Pushed from the last page down, so page 1 is on top. Paths are 1-based: the first page is
    // "page1".
    for (std::size_t i = m_pagesA.size(); i-- > 0;) {
        const auto index = static_cast<std::int32_t>(i);
        m_pending.push_back(TTask{m_pagesA[i].Page, m_pagesB[i].Page, TMode::Page,
                                  NewPath(-1, "page" + std::to_string(i + 1)), index, index});
    }
    return true;
}

bool TComparison::Member(TPDFObject* a, TPDFObject* b, TMode mode, std::int32_t path,
                         std::string segment) {
    // Only Plain members without a reference on either side are checked here; a reference goes
    // through a task so the pair set sees it.
    if (mode == TMode::Plain && !IsReference(a) && !IsReference(b) && IsScalar(ValueOf(a)) &&
        IsScalar(ValueOf(b))) {
        // Scalars are compared on the spot: a table of a million numbers needs no task each.
        const TPDFObject* valueA = ValueOf(a);
        const TPDFObject* valueB = ValueOf(b);
        if (!ScalarsEqual(valueA, valueB)) {
            return Differ(path, segment, Describe(valueA) + " vs " + Describe(valueB));
        }
        return true;
    }
    // Everything else is deferred: the member gets its own path node, and its result comes when
    // the task is popped.
    m_children.push_back(TTask{a, b, mode, NewPath(path, std::move(segment))});
    return true;
}

bool TComparison::Step(const TTask& task) {
    TPDFObject* a = ValueOf(task.A);
    TPDFObject* b = ValueOf(task.B);
    // An absent value against a dictionary is compared with an empty dictionary, so an empty
    // /Resources matches none at all, while a non-empty one reports its first key as missing or
    // extra.
    if (task.Mode == TMode::Info || task.Mode == TMode::OrEmpty) {
        if (a == nullptr && As<TPDFDictionary>(b) != nullptr) {
            a = EmptyDictionary(m_source, m_emptyA);
        } else if (b == nullptr && As<TPDFDictionary>(a) != nullptr) {
            b = EmptyDictionary(m_candidate, m_emptyB);
        }
    }
    // Both absent is a match; one absent against a non-dictionary is a difference.
    if (a == nullptr || b == nullptr) {
        return a == b ? true : Differ(task.Path, "", Describe(a) + " vs " + Describe(b));
    }
    // A page is compared as a page wherever it is met (a destination, an annotation's /P).
    std::int32_t pageA = task.PageA;
    std::int32_t pageB = task.PageB;
    // Only Plain and Page tasks are checked against the page lists; members met in Outline,
    // ContentMap, OrEmpty, Info or Catalog mode are not treated as pages.
    if (pageA < 0 && (task.Mode == TMode::Plain || task.Mode == TMode::Page)) {
        const auto findPage = [](const auto& index, const TPDFObject* value) {
            const auto found = index.find(As<TPDFDictionary>(value));
            return found != index.end() ? found->second : -1;
        };
        pageA = findPage(m_pageIndexA, a);
        pageB = findPage(m_pageIndexB, b);
        // A page on one side must meet a page on the other, though not necessarily at the same
        // position.
        if ((pageA >= 0) != (pageB >= 0)) {
            return Differ(task.Path, "",
                          pageA >= 0 ? "a page vs not a page" : "not a page vs a page");
        }
    }
    const TMode mode = pageA >= 0 ? TMode::Page : task.Mode;

    // Direct objects inside another object skip the pair set, since they can be reached only
    // through their parent.
    const bool indirect =
        IsReference(task.A) || IsReference(task.B) || a->IsIndirect || b->IsIndirect;
    if (indirect) {
        // Coinduction: a pair met again is taken as equal, since its comparison is already
        // under way or done. This ends cycles and lets merged duplicates pair up.
        if (!m_pairs.insert(TPairKey{a, b, mode}).second) {
            return true;
        }
        // Checked after the insert, so the run ends on the first pair beyond the budget.
        if (m_pairs.size() > m_pairBudget) {
            return Differ(task.Path, "",
                          "comparison ended after " + std::to_string(m_pairBudget) +
                              " object pairs");
        }
    }
    // Page pairs skip the kind check and compare through the page entries collected in Run.
    if (mode == TMode::Page) {
        return ComparePages(pageA, pageB, task.Path);
    }

    if (a->Kind != b->Kind) {
        return Differ(task.Path, "", Describe(a) + " vs " + Describe(b));
    }
    switch (a->Kind) {
    case TPDFKind::Array: {
        const auto& itemsA = As<TPDFArray>(a)->Items();
        const auto& itemsB = As<TPDFArray>(b)->Items();
        // A length difference shows in Describe as "an array of N" on each side.
        if (itemsA.size() != itemsB.size()) {
            return Differ(task.Path, "", Describe(a) + " vs " + Describe(b));
        }
        // Items are compared as Plain whatever the array's mode; only an inline scalar mismatch
        // stops this loop.
        for (std::size_t i = 0; i < itemsA.size(); ++i) {
            if (!Member(itemsA[i], itemsB[i], TMode::Plain, task.Path,
                        "[" + std::to_string(i) + "]")) {
                return false;
            }
        }
        return true;
    }
    case TPDFKind::Dictionary:
        return CompareDictionaries(*As<TPDFDictionary>(a), *As<TPDFDictionary>(b), mode, task.Path,
                                   false);
    case TPDFKind::Stream:
        return CompareStreams(*As<TPDFStream>(a), *As<TPDFStream>(b), mode, task.Path);
    default:
        // Reached by scalars that came in as tasks, e.g. through a reference or a non-Plain mode.
        return ScalarsEqual(a, b) ? true
                                  : Differ(task.Path, "", Describe(a) + " vs " + Describe(b));
    }
}

bool TComparison::Ignored(std::string_view key, TMode mode, bool streamDictionary,
                          bool pageTreeNode) const {
    // The encoding keys are skipped; CompareStreams compares the data after decoding and checks
    // any filters it leaves in place on its own.
    if (streamDictionary &&
        (key == "Length" || key == "Filter" || key == "DecodeParms" || key == "DP")) {
        return true; // the data is compared decoded
    }
    if (pageTreeNode && key == "Parent") {
        return true; // the page tree's shape may change
    }
    // Keys listed for a mode are compared elsewhere or may change on save.
    switch (mode) {
    case TMode::Page:
        return key == "Contents" || key == "Resources" || key == "MediaBox" || key == "CropBox" ||
               key == "Rotate"; // compared as the page sees them
    case TMode::Outline:
        return key == "Count" || key == "Parent" || key == "Prev" || key == "Last";
    case TMode::Info:
        return key == "Producer" || key == "ModDate";
    case TMode::Catalog:
        return key == "Pages"; // compared page by page
    default:
        return false;
    }
}

bool TComparison::CompareDictionaries(const TPDFDictionary& a, const TPDFDictionary& b, TMode mode,
                                      std::int32_t path, bool streamDictionary) {
    // True when either side is a page tree node, so a /Parent on either side is skipped.
    const bool pageTreeNode = IsPageTreeNode(a) || IsPageTreeNode(b);
    const TKeyIndex indexA(a);
    const TKeyIndex indexB(b);
    const auto* action = As<TPDFName>(a.GetValue("S", true));
    // Marks an action dictionary whose /D may name a destination, handled like /Dest below.
    const bool goTo = action != nullptr && action->Value == "GoTo";
    for (const auto& [key, entry] : a.Entries()) {
        const std::string& name = key->Value;
        TPDFObject* valueA = ValueOf(entry);
        // A null value counts as absent, as PDF defines it.
        if (valueA == nullptr) {
            continue;
        }
        TPDFObject* other = indexB.Find(name);
        // Only the presence of the packet is checked, never its contents.
        if (mode == TMode::Catalog && name == "Metadata") {
            // Only the loss of the packet counts: a rewrite may renew it.
            if (ValueOf(other) == nullptr) {
                return Differ(path, "/" + name, "missing in candidate");
            }
            continue;
        }
        if (Ignored(name, mode, streamDictionary, pageTreeNode)) {
            continue;
        }
        if (ValueOf(other) == nullptr) {
            return Differ(path, "/" + name, "missing in candidate");
        }
        TPDFObject* sourceValue = entry;
        // Applies only when the source has a name or string and the candidate has something else;
        // the source name is resolved and the explicit destination is compared instead. The
        // opposite case is compared as it stands.
        if ((name == "Dest" || (name == "D" && goTo)) && IsNameOrString(valueA) &&
            !IsNameOrString(ValueOf(other))) {
            // A rewrite may put the explicit destination in place of its name.
            sourceValue = m_destinations.Lookup(*valueA);
            if (ValueOf(sourceValue) == nullptr) {
                return Differ(path, "/" + name,
                              "named destination " + Describe(valueA) + " not found in source");
            }
        }
        // Outline mode passes from /Outlines to /First and /Next; ContentMap passes to every
        // member below it, and /CharProcs or /AP start it in any mode.
        TMode childMode = TMode::Plain;
        if ((mode == TMode::Catalog && name == "Outlines") ||
            (mode == TMode::Outline && (name == "First" || name == "Next"))) {
            childMode = TMode::Outline;
        } else if (mode == TMode::ContentMap || name == "CharProcs" || name == "AP") {
            childMode = TMode::ContentMap;
        }
        if (!Member(sourceValue, other, childMode, path, "/" + name)) {
            return false;
        }
    }
    // The second pass only looks for keys the candidate adds; shared keys were compared in the
    // first pass.
    for (const auto& [key, entry] : b.Entries()) {
        const std::string& name = key->Value;
        if (ValueOf(entry) == nullptr || Ignored(name, mode, streamDictionary, pageTreeNode) ||
            (mode == TMode::Catalog && name == "Metadata")) {
            continue;
        }
        if (ValueOf(indexA.Find(name)) == nullptr) {
            return Differ(path, "/" + name, "extra in candidate");
        }
    }
    return true;
}

// A form XObject or tiling pattern is a page description wherever it is met.
bool IsContentStream(const TPDFDictionary& dictionary) {
    const auto* subtype = As<TPDFName>(ValueOf(dictionary.GetValue("Subtype")));
    const auto* patternType = As<TPDFNumeric>(ValueOf(dictionary.GetValue("PatternType")));
    return (subtype != nullptr && subtype->Value == "Form") ||
           (patternType != nullptr && patternType->Value == 1);
}

// In Tokens mode, ContentTokensDiffer decides and describes the difference; otherwise the bytes
// must be identical.
bool TComparison::SameContent(std::string_view what, std::string_view a, std::string_view b,
                              std::int32_t path, std::string_view segment) {
    if (m_content == VerifyContent::Tokens) {
        if (const std::optional<std::string> difference = ContentTokensDiffer(a, b)) {
            return Differ(path, segment, std::string(what) + " " + *difference);
        }
        return true;
    }
    return a == b ? true : Differ(path, segment, BytesDifference(what, a, b));
}

// The stream dictionary is always compared as Plain with its encoding keys skipped; the stream's
// own mode only chooses how the decoded data is compared.
bool TComparison::CompareStreams(const TPDFStream& a, const TPDFStream& b, TMode mode,
                                 std::int32_t path) {
    if (!CompareDictionaries(*a.Dictionary(), *b.Dictionary(), TMode::Plain, path, true)) {
        return false;
    }
    const TPDFCompareChain chainA = ReadCompareChain(*a.Dictionary());
    const TPDFCompareChain chainB = ReadCompareChain(*b.Dictionary());
    std::size_t decodedA = 0;
    std::size_t decodedB = 0;
    // Same filters and same stored bytes: decoding is skipped. ExactPrefixLength tells where the
    // filter check below must start.
    if (SameDecoding(chainA, chainB) && a.Data() == b.Data()) {
        // Stored alike: decoding would give the same bytes on both sides.
        decodedA = ExactPrefixLength(chainA);
        decodedB = decodedA;
    } else {
        const TPDFComparableData dataA = DecodeForComparison(a, chainA, m_limits.MaxDecodedBytes);
        const TPDFComparableData dataB = DecodeForComparison(b, chainB, m_limits.MaxDecodedBytes);
        // Past MaxDecodedBytes on either side, the streams are reported as different rather than
        // compared in part.
        if (dataA.LimitReached || dataB.LimitReached) {
            return Differ(path, "", "stream too large to compare");
        }
        decodedA = dataA.Decoded;
        decodedB = dataB.Decoded;
        // Both sides must leave the same number of filters undecoded, so the loop below pairs them
        // one to one.
        if (chainA.size() - decodedA != chainB.size() - decodedB) {
            return Differ(path, "/Filter", "different image or unknown filters");
        }
        // Content comparison needs the data fully decoded; otherwise, or for other streams, the
        // bytes must match exactly.
        const bool content = decodedA == chainA.size() &&
                             (mode == TMode::ContentMap || IsContentStream(*a.Dictionary()));
        if (content) {
            if (!SameContent("content", dataA.Bytes, dataB.Bytes, path, "")) {
                return false;
            }
        } else if (dataA.Bytes != dataB.Bytes) {
            return Differ(path, "", BytesDifference("stream data", dataA.Bytes, dataB.Bytes));
        }
    }
    // Filters left in place (image codecs): same names and same parameters, compared as values
    // since they may refer to other objects (/JBIG2Globals).
    for (std::size_t i = 0; decodedA + i < chainA.size(); ++i) {
        const TPDFCompareFilter& filterA = chainA[decodedA + i];
        const TPDFCompareFilter& filterB = chainB[decodedB + i];
        if (filterA.Name != filterB.Name) {
            return Differ(path, "/Filter", "/" + filterA.Name + " vs /" + filterB.Name);
        }
        if (!Member(filterA.ParmsObject, filterB.ParmsObject, TMode::OrEmpty, path,
                    "/DecodeParms")) {
            return false;
        }
    }
    return true;
}

// The fast path needs the same number of streams with the same stored bytes and filters. Otherwise
// all streams are decoded and joined, so content split across streams differently still matches.
bool TComparison::CompareContents(const TPDFDictionary& pageA, const TPDFDictionary& pageB,
                                  std::int32_t path) {
    const std::vector<const TPDFStream*> streamsA = ContentStreams(pageA);
    const std::vector<const TPDFStream*> streamsB = ContentStreams(pageB);
    const auto storedAlike = [](const TPDFStream* a, const TPDFStream* b) {
        return a->Data() == b->Data() &&
               SameDecoding(ReadCompareChain(*a->Dictionary()), ReadCompareChain(*b->Dictionary()));
    };
    if (std::equal(streamsA.begin(), streamsA.end(), streamsB.begin(), streamsB.end(),
                   storedAlike)) {
        return true;
    }
    const TPDFPageContent contentA = JoinedContent(streamsA, m_limits.MaxDecodedBytes);
    const TPDFPageContent contentB = JoinedContent(streamsB, m_limits.MaxDecodedBytes);
    if (contentA.LimitReached || contentB.LimitReached) {
        return Differ(path, "/Contents", "content too large to compare");
    }
    return SameContent("content", contentA.Bytes, contentB.Bytes, path, "/Contents");
}

// The page entries carry the values the page sees, inherited ones included, so /Rotate, /Resources
// and the boxes are compared from them and skipped in the dictionary check.
bool TComparison::ComparePages(std::int32_t pageA, std::int32_t pageB, std::int32_t path) {
    const TPDFPageEntry& a = m_pagesA[static_cast<std::size_t>(pageA)];
    const TPDFPageEntry& b = m_pagesB[static_cast<std::size_t>(pageB)];
    if (!CompareContents(*a.Page, *b.Page, path)) {
        return false;
    }
    // Both sides are normalised first, so 270 and -90 match.
    const std::int32_t rotationA = Rotation(a.Rotate);
    const std::int32_t rotationB = Rotation(b.Rotate);
    if (rotationA != rotationB) {
        return Differ(path, "/Rotate",
                      std::to_string(rotationA) + " vs " + std::to_string(rotationB));
    }
    // With any other scope, the page's remaining keys are not compared.
    if (m_scope == VerifyScope::Everything &&
        !CompareDictionaries(*a.Page, *b.Page, TMode::Page, path, false)) {
        return false;
    }
    // An absent /CropBox counts as the /MediaBox, so a crop box equal to the media box matches a
    // missing one.
    return Member(a.Resources, b.Resources, TMode::OrEmpty, path, "/Resources") &&
           Member(a.MediaBox, b.MediaBox, TMode::Plain, path, "/MediaBox") &&
           Member(a.CropBox != nullptr ? a.CropBox : a.MediaBox,
                  b.CropBox != nullptr ? b.CropBox : b.MediaBox, TMode::Plain, path, "/CropBox");
}

} // namespace

// Each call builds a fresh comparison, so no state carries over between documents.
VerifyResult CompareDocuments(TPDFDocument& source, TPDFDocument& candidate, VerifyScope scope,
                              const TPDFCompareLimits& limits, VerifyContent content) {
    return TComparison(source, candidate, scope, limits, content).Run();
}

} // namespace pdfcore
