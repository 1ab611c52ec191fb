/*
 * Compares two content streams token by token. Equal bytes match at once; otherwise the source is
 * tokenised into a list, and the candidate is scanned into a TMatchSink that checks each token
 * against that list as it arrives. The first mismatch is kept as a short message naming the
 * token's index. A candidate with more or fewer tokens than the source also counts as a
 * difference.
 */
#include "optimize/compare_content.h"

#include "optimize/content_tokens.h"

#include <span>
#include <vector>

namespace pdfcore {

namespace {

// Checks the candidate's tokens against the source's as they come, so that only one side is
// held in memory.
class TMatchSink final : public TContentSink {
public:
    explicit TMatchSink(const std::vector<TContentToken>& expected) : m_expected(expected) {}

    // Once a difference is recorded, later tokens are ignored, so the message always names the
    // first mismatch.
    void Token(TContentTokenKind kind, std::string_view text) override {
        if (Difference) {
            return;
        }
        // A candidate token past the source's last one is reported at its own index; for example,
        // a source of 3 tokens gives "token 3: extra in candidate".
        if (m_next >= m_expected.size()) {
            Difference = "token " + std::to_string(m_next) + ": extra in candidate";
        } else if (m_expected[m_next].Kind != kind || m_expected[m_next].Text != text) {
            Difference = "token " + std::to_string(m_next) + ": " + Shown(m_expected[m_next].Text) +
                         " vs " + Shown(text);
        }
        ++m_next;
    }
    bool AllSeen() const { return m_next == m_expected.size(); }

    std::optional<std::string> Difference;

private:
    // Cuts a token shown in a message to 40 bytes plus "...", so a long string or inline image
    // does not fill the message.
    static std::string Shown(std::string_view text) {
        constexpr std::size_t kShown = 40;
        return text.size() > kShown ? std::string(text.substr(0, kShown)) + "..."
                                    : std::string(text);
    }
    const std::vector<TContentToken>& m_expected;
    std::size_t m_next = 0;
};

} // namespace

std::optional<std::string> ContentTokensDiffer(std::string_view a, std::string_view b) {
    if (a == b) {
        return std::nullopt;
    }
    const std::optional<std::vector<TContentToken>> expected = ContentTokens(a);
    if (!expected) {
        return "content differs and the source does not tokenise";
    }
    TMatchSink sink(*expected);
    // The candidate is scanned as a one-part span over `b`; if the scan fails after a mismatch,
    // that mismatch is the message.
    if (!ScanContent(std::span<const std::string_view>(&b, 1), sink)) {
        return sink.Difference ? *sink.Difference : "candidate content does not tokenise";
    }
    if (sink.Difference) {
        return sink.Difference;
    }
    // Every candidate token matched, but fewer came than the source holds.
    if (!sink.AllSeen()) {
        return "candidate content ends early";
    }
    return std::nullopt;
}

} // namespace pdfcore
