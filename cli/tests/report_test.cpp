// The two readings of a file's outcome: the --explain line and the --report-json object.

#include "explain.h"
#include "report_json.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace {

using app::FileOutcome;

// Checks the two renderings of a FileOutcome: the sentence from cli::ExplainOutcome and the
// one-line object from cli::OutcomeJson, plus the thousands grouping of cli::GroupedNumber.
// Outcome builds each fixture with fixed paths, a 1000-byte source and the extreme algorithm; the
// caller supplies the candidates, winner, reason and output size. The explain cases cover several
// outcomes: a kept candidate; the source kept because candidates were larger, tied or refused by
// the read-back check; no candidate at all; a larger candidate kept on request; encrypted and
// unreadable copies; skips; and failures. The JSON tests check field names, key order, null fields
// and a path that is not UTF-8.
FileOutcome Outcome(std::vector<app::CandidateSize> candidates, std::string winner,
                    std::string reason = {}, std::int64_t output = 1000) {
    FileOutcome outcome;
    outcome.Source = "/in/a.pdf";
    outcome.Destination = "/out/a.pdf";
    outcome.SourceBytes = 1000;
    outcome.OutputBytes = output;
    outcome.Algorithm = "extreme";
    outcome.Candidates = std::move(candidates);
    outcome.Winner = std::move(winner);
    outcome.Reason = std::move(reason);
    return outcome;
}

TEST(Explain, OneLinePerKindOfOutcome) {
    struct ExplainCase {
        const char* name;
        FileOutcome outcome;
        const char* line;
    };
    // Sizes in the expected sentences are grouped by thousands, so 1296118 is shown as 1,296,118.
    const ExplainCase cases[] = {
        {"compressed", Outcome({{"pdf0", 1000}, {"pdfc", 600}}, "pdfc", {}, 600),
         "kept pdfc, the smallest candidate (pdf0 1,000 bytes, pdfc 600 bytes)"},
        // The source's own copy is no candidate for replacing it.
        {"every_candidate_larger",
         Outcome({{"pdf0", 1000}, {"pdfc", 1296118}}, FileOutcome::kSourceKept),
         "kept the source: every candidate was larger (pdfc 1,296,118 bytes)"},
        {"a_tie_is_not_smaller",
         Outcome({{"pdfa", 1000}, {"pdfb", 1200}}, FileOutcome::kSourceKept),
         "kept the source: no candidate was smaller (pdfa 1,000 bytes, pdfb 1,200 bytes)"},
        // Candidates the read-back check refused are named with the difference it found.
        {"smaller_one_refused",
         Outcome({{"pdfa", 900}, {"pdfb", 800, "page 2 content differs"}}, "pdfa", {}, 900),
         "kept pdfa, the smallest candidate that reads back like the source (pdfa 900 bytes, "
         "pdfb 800 bytes; pdfb refused: page 2 content differs)"},
        {"every_smaller_one_refused",
         Outcome({{"pdf0", 1000}, {"pdfc", 700, "page count differs"}}, FileOutcome::kSourceKept),
         "kept the source: no smaller candidate read back like it (pdfc 700 bytes; pdfc refused: "
         "page count differs)"},
        {"no_candidate", Outcome({{"pdf0", 1000}}, FileOutcome::kSourceKept),
         "kept the source: no candidate could be made"},
        {"expansion_allowed", Outcome({{"flate", 1100}}, "flate", {}, 1100),
         "kept flate although not smaller, as asked (flate 1,100 bytes)"},
        {"encrypted", Outcome({}, FileOutcome::kSourceKept, FileOutcome::kEncrypted),
         "copied unchanged: encrypted"},
        {"unreadable", Outcome({}, FileOutcome::kSourceKept, FileOutcome::kNotReadable),
         "copied unchanged: not a readable PDF"},
        {"left_alone", Outcome({}, "", FileOutcome::kSkippedExists),
         "a.pdf: left alone, the destination exists"},
        {"failed", Outcome({}, "", "failed: Cannot copy: File too large"),
         "failed: Cannot copy: File too large"},
    };
    for (const auto& c : cases) {
        // Each sentence is compared whole, so the wording, the order of candidates and the
        // punctuation are all fixed by these cases.
        EXPECT_EQ(cli::ExplainOutcome(c.outcome), c.line) << c.name;
    }
    EXPECT_EQ(cli::GroupedNumber(0), "0");
    EXPECT_EQ(cli::GroupedNumber(999), "999");
    EXPECT_EQ(cli::GroupedNumber(1000), "1,000");
    // The grouping works on the magnitude and keeps the sign in front: -1234567 gives -1,234,567,
    // with no comma after the minus.
    EXPECT_EQ(cli::GroupedNumber(-1234567), "-1,234,567");
}

TEST(ReportJson, OneObjectWithEveryField) {
    // The candidates are given out of name order (pdfa, pdfb, pdf0), and pdfb is the winner at 800
    // bytes.
    const std::string line =
        cli::OutcomeJson(Outcome({{"pdfa", 900}, {"pdfb", 800}, {"pdf0", 1000}}, "pdfb", {}, 800));
    EXPECT_EQ(line.find('\n'), std::string::npos);
    // ordered_json keeps the keys in the order of the text, so the dump of candidates shows that
    // the report keeps the outcome's order and does not sort it.
    const auto json = nlohmann::ordered_json::parse(line);
    EXPECT_EQ(json["source"], "/in/a.pdf");
    EXPECT_EQ(json["destination"], "/out/a.pdf");
    EXPECT_EQ(json["source_bytes"], 1000);
    EXPECT_EQ(json["output_bytes"], 800);
    EXPECT_EQ(json["algorithm"], "extreme");
    EXPECT_EQ(json["candidates"].dump(), R"({"pdfa":900,"pdfb":800,"pdf0":1000})");
    // With no refusals, refused is still present, as an empty object.
    EXPECT_EQ(json["refused"].dump(), "{}");
    EXPECT_EQ(json["winner"], "pdfb");
    // An empty reason is written as null, not as an empty string.
    EXPECT_TRUE(json["reason"].is_null());

    const auto refused = nlohmann::json::parse(
        cli::OutcomeJson(Outcome({{"pdfc", 700, "page 1 differs"}}, FileOutcome::kSourceKept)));
    EXPECT_EQ(refused["refused"].dump(), R"({"pdfc":"page 1 differs"})");

    // A reason with quotes and a newline must be escaped so the object stays one parsable line; an
    // empty winner becomes null.
    const auto failed = nlohmann::json::parse(cli::OutcomeJson(Outcome({}, "", "failed: \"x\"\n")));
    EXPECT_TRUE(failed["winner"].is_null());
    EXPECT_EQ(failed["reason"], "failed: \"x\"\n");
    // candidates stays an object even when no candidate was made.
    EXPECT_TRUE(failed["candidates"].is_object());
}

// A name that is not UTF-8 still gives a valid line.
TEST(ReportJson, PathBytesThatAreNotUtf8) {
    FileOutcome outcome = Outcome({}, FileOutcome::kSourceKept);
    // A lone byte at or above 0x80 followed by '.' is not valid UTF-8.
    outcome.Source = "/in/caf\xE9.pdf";
    const auto json = nlohmann::json::parse(cli::OutcomeJson(outcome));
    // The bad byte comes back as U+FFFD, whose UTF-8 bytes are EF BF BD, so an invalid path is
    // replaced rather than making the output fail.
    EXPECT_EQ(json["source"], "/in/caf\xEF\xBF\xBD.pdf");
}

} // namespace
