/*
 * Turns a source's PDF/A and PDF/X claims into limits and checks a rewritten candidate against
 * them. PdfaLimits and PdfxLimits map each claim to a highest version and whether it requires
 * classic structure. Tighten merges these into the strictest set, and LimitsFor folds every claim
 * through it. BrokenClaim then compares the candidate's claims, version and structure with the
 * result and reports the first breach.
 */
#include "app/job/document_claims.h"

#include <algorithm>
#include <optional>

namespace app {
namespace {

// The limits one claim sets, or nullopt for a claim we do not know. Versions are compared as
// text, which orders "1.3" < "1.4" < "1.7" < "2.0".
struct KnownStandard {
    const char* Prefix; // the claim's text starts with this
    const char* Year;   // and holds this, or nullptr for any
    StandardLimits Limits;
};

constexpr const char* kAnyYear = nullptr;

// The first match wins, so each year-specific entry must come before the any-year entry of its
// prefix. "PDF/X-1a:2001" starts with "PDF/X-1" but holds no "2003", so it gets 1.3.
const KnownStandard kPdfx[] = {
    {"PDF/X-1", "2003", {"1.4", true}},    {"PDF/X-1", kAnyYear, {"1.3", true}},
    {"PDF/X-2", kAnyYear, {"1.4", true}},  {"PDF/X-3", "2003", {"1.4", true}},
    {"PDF/X-3", kAnyYear, {"1.3", true}},  {"PDF/X-4", kAnyYear, {"1.6", false}},
    {"PDF/X-5", kAnyYear, {"1.6", false}}, {"PDF/X-6", kAnyYear, {"2.0", false}},
};

std::optional<StandardLimits> PdfxLimits(const std::string& claim) {
    for (const KnownStandard& known : kPdfx) {
        // rfind at position 0 is a starts-with test; the year may appear anywhere in the claim.
        if (claim.rfind(known.Prefix, 0) == 0 &&
            (known.Year == kAnyYear || claim.find(known.Year) != std::string::npos)) {
            return known.Limits;
        }
    }
    return std::nullopt;
}

std::optional<StandardLimits> PdfaLimits(const std::string& part) {
    if (part == "1") {
        return StandardLimits{"1.4", true};
    }
    if (part == "2" || part == "3") {
        return StandardLimits{"1.7", false};
    }
    if (part == "4") {
        return StandardLimits{"2.0", false};
    }
    return std::nullopt;
}

// An empty MaxVersion means no limit yet, so the first claim sets it; after that the lower text
// wins, and any claim that needs classic structure keeps it. PDF/A-1 {1.4, true} then PDF/X-4
// {1.6, false} gives {1.4, true}.
void Tighten(StandardLimits& limits, const StandardLimits& claim) {
    if (limits.MaxVersion.empty() ||
        (!claim.MaxVersion.empty() && claim.MaxVersion < limits.MaxVersion)) {
        limits.MaxVersion = claim.MaxVersion;
    }
    limits.ClassicStructure = limits.ClassicStructure || claim.ClassicStructure;
}

void Append(std::string& list, const std::string& item) {
    // The substring test shows a claim once when XMP and Info repeat it.
    if (!item.empty() && list.find(item) == std::string::npos) {
        list += (list.empty() ? "" : ", ") + item;
    }
}

} // namespace

std::string DocumentClaims::Standard() const {
    std::string list;
    if (!PdfaPart.empty()) {
        Append(list, "PDF/A-" + PdfaPart + PdfaConformance);
    }
    Append(list, XmpPdfxVersion);
    Append(list, InfoPdfxVersion);
    Append(list, InfoPdfxConformance);
    return list;
}

StandardLimits LimitsFor(const DocumentClaims& source) {
    StandardLimits limits;
    if (!source.ClaimsStandard()) {
        return limits;
    }
    // A claim that is not in the tables holds the file to its own version, and to classic
    // structure only when it has neither object streams nor a cross-reference stream.
    const StandardLimits ownSyntax{source.Version, !source.ObjectStreams && !source.XRefStream};
    const auto apply = [&](const std::optional<StandardLimits>& known) {
        Tighten(limits, known.value_or(ownSyntax));
    };
    if (!source.PdfaPart.empty()) {
        apply(PdfaLimits(source.PdfaPart));
    }
    for (const std::string* claim :
         {&source.XmpPdfxVersion, &source.InfoPdfxVersion, &source.InfoPdfxConformance}) {
        if (!claim->empty()) {
            apply(PdfxLimits(*claim));
        }
    }
    // A source already above the limit raises it to its own version: a PDF/A-1 source at 1.5 turns
    // 1.4 into 1.5.
    if (!limits.MaxVersion.empty() && source.Version > limits.MaxVersion) {
        limits.MaxVersion = source.Version;
    }
    return limits;
}

std::string BrokenClaim(const DocumentClaims& source, const DocumentClaims& candidate) {
    const std::string standard = source.Standard();
    if (standard.empty()) {
        return {};
    }
    if (!candidate.Readable) {
        return "its claims cannot be read";
    }
    // The joined texts must match exactly, so a candidate that drops or rewords any claim is
    // refused.
    if (candidate.Standard() != standard) {
        const std::string kept = candidate.Standard();
        return "claims " + (kept.empty() ? std::string("no standard") : kept) +
               " where the source claims " + standard;
    }
    const StandardLimits limits = LimitsFor(source);
    if (!limits.MaxVersion.empty() && candidate.Version > limits.MaxVersion) {
        return standard + " allows PDF " + limits.MaxVersion + ", not " + candidate.Version;
    }
    if (limits.ClassicStructure && candidate.ObjectStreams) {
        return standard + " allows no object streams";
    }
    if (limits.ClassicStructure && candidate.XRefStream) {
        return standard + " allows no cross-reference stream";
    }
    return {};
}

} // namespace app
