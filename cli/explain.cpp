/*
 * Builds the one-line --explain text for a finished file. ExplainOutcome picks the case from the
 * outcome's reason and winner. The helpers render candidate sizes and read-back refusals in the
 * order the outcome lists them. GroupedNumber formats every byte count in those lines.
 */
#include "explain.h"

#include <algorithm>
#include <filesystem>

namespace cli {
namespace {

// The candidates that could have replaced the source; "pdf0" is the source's own copy.
std::string CandidateList(const app::FileOutcome& outcome, bool withSourceCopy) {
    std::string list;
    for (const auto& candidate : outcome.Candidates) {
        // KeptSource passes false, so the source's own copy is left out of the list it sets
        // against the source.
        if (!withSourceCopy && candidate.Name == "pdf0") {
            continue;
        }
        list += (list.empty() ? "" : ", ") + candidate.Name + " " + GroupedNumber(candidate.Bytes) +
                " bytes";
    }
    return list;
}

// "; pdfc refused: page 2 differs" for each candidate the read-back check turned down.
std::string Refusals(const app::FileOutcome& outcome) {
    std::string text;
    for (const auto& candidate : outcome.Candidates) {
        if (!candidate.Refused.empty()) {
            text += "; " + candidate.Name + " refused: " + candidate.Refused;
        }
    }
    return text;
}

std::string KeptSource(const app::FileOutcome& outcome) {
    const std::string list = CandidateList(outcome, false);
    if (list.empty()) {
        return "kept the source: no candidate could be made";
    }
    const std::string refusals = Refusals(outcome);
    if (!refusals.empty()) {
        return "kept the source: no smaller candidate read back like it (" + list + refusals + ")";
    }
    // pdf0 is not counted; any other candidate of no more bytes than the source makes this false,
    // giving "no candidate was smaller".
    const bool allLarger = std::all_of(outcome.Candidates.begin(), outcome.Candidates.end(),
                                       [&](const app::CandidateSize& c) {
                                           return c.Name == "pdf0" || c.Bytes > outcome.SourceBytes;
                                       });
    return std::string("kept the source: ") +
           (allLarger ? "every candidate was larger" : "no candidate was smaller") + " (" + list +
           ")";
}

} // namespace

std::string ExplainOutcome(const app::FileOutcome& outcome) {
    using app::FileOutcome;
    // The checks run in this order: a skipped file, then failures and signed files whose reason is
    // already the whole text, then other reasons such as "encrypted", and only then the winner.
    if (outcome.Reason == FileOutcome::kSkippedExists) {
        return std::filesystem::path(outcome.Destination).filename().string() +
               ": left alone, the destination exists";
    }
    if (outcome.Failed() || outcome.Reason == FileOutcome::kSigned) {
        return outcome.Reason;
    }
    if (!outcome.Reason.empty()) {
        return "copied unchanged: " + outcome.Reason;
    }
    if (outcome.Winner == FileOutcome::kSourceKept || outcome.Winner.empty()) {
        return KeptSource(outcome);
    }
    const std::string list = CandidateList(outcome, true);
    // A winner that is not smaller than the source is reported as kept on request.
    if (outcome.OutputBytes >= outcome.SourceBytes) {
        return "kept " + outcome.Winner + " although not smaller, as asked (" + list + ")";
    }
    const std::string refusals = Refusals(outcome);
    if (!refusals.empty()) {
        return "kept " + outcome.Winner +
               ", the smallest candidate that reads back like the source (" + list + refusals + ")";
    }
    return "kept " + outcome.Winner + ", the smallest candidate (" + list + ")";
}

// Works on the magnitude and adds the sign back. For 1296118 there are 7 digits, so commas go
// before i = 1 and i = 4, where 7 - i is a multiple of 3, giving "1,296,118".
std::string GroupedNumber(std::int64_t value) {
    const std::string digits = std::to_string(value < 0 ? -value : value);
    std::string grouped;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) {
            grouped += ',';
        }
        grouped += digits[i];
    }
    return (value < 0 ? "-" : "") + grouped;
}

} // namespace cli
