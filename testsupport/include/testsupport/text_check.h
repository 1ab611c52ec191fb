#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace testsupport {

// The text of every page of a PDF file as pdftotext reads it (UTF-8, page breaks as form
// feeds); nullopt when pdftotext cannot open the file or is not installed.
std::optional<std::string> PdfText(const std::filesystem::path& file);

} // namespace testsupport
