/*
 * Extracts a PDF's text as UTF-8 by running pdftotext into a temporary file and reading it back,
 * returning no value when the command fails.
 */
#include "testsupport/text_check.h"

#include "testsupport/corpus.h"
#include "testsupport/render_check.h"

namespace testsupport {

std::optional<std::string> PdfText(const std::filesystem::path& file) {
    TempDir temp;
    const std::filesystem::path text = temp / "text.txt";
    // The timeout caps the run at 300 seconds and a hang counts as failure; all tool output is
    // discarded.
    const std::string command = "timeout 300 pdftotext -q -enc UTF-8 " + ShellQuote(file.string()) +
                                " " + ShellQuote(text.string()) + " >/dev/null 2>&1";
    if (RunCommand(command) != 0) {
        return std::nullopt;
    }
    return ReadFileBytes(text);
}

} // namespace testsupport
