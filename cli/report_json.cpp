/*
 * Turns one file's outcome into a single-line JSON object; ordered_json keeps keys in insertion
 * order, so field order and candidate order stay stable from file to file.
 */
#include "report_json.h"

#include <nlohmann/json.hpp>

namespace cli {

std::string OutcomeJson(const app::FileOutcome& outcome) {
    nlohmann::ordered_json candidates = nlohmann::ordered_json::object();
    nlohmann::ordered_json refused = nlohmann::ordered_json::object();
    for (const auto& candidate : outcome.Candidates) {
        // A repeated candidate name keeps its first position but takes the later byte count.
        candidates[candidate.Name] = candidate.Bytes;
        if (!candidate.Refused.empty()) {
            refused[candidate.Name] = candidate.Refused;
        }
    }
    const auto textOrNull = [](const std::string& text) {
        return text.empty() ? nlohmann::ordered_json() : nlohmann::ordered_json(text);
    };
    const nlohmann::ordered_json line = {
        {"source", outcome.Source},
        {"destination", outcome.Destination},
        {"source_bytes", outcome.SourceBytes},
        {"output_bytes", outcome.OutputBytes},
        {"algorithm", outcome.Algorithm},
        {"candidates", candidates},
        {"refused", refused},
        {"winner", textOrNull(outcome.Winner)},
        {"reason", textOrNull(outcome.Reason)},
    };
    // An indent of -1 keeps the whole object on one line.
    return line.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

} // namespace cli
