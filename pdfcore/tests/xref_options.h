#pragma once

#include "testsupport/pdf_builder.h"

#include <string>
#include <tuple>
#include <vector>

namespace pdfcore {

// Cross-reference options with only some fields set (designated initializers would leave the
// rest without an initializer, which the build treats as an error).
template <class F> testsupport::XrefOptions Xref(F set) {
    testsupport::XrefOptions options;
    set(options);
    return options;
}

// A cross-reference stream (/W [1 2 1]) for objects 0 to `rows.size() - 1`: each row is
// (type, field 2, field 3).
inline std::string XrefStreamFile(const std::string& body, int streamNumber,
                                  std::vector<std::tuple<int, int, int>> rows) {
    std::string file = body;
    const std::size_t offset = file.size();
    rows.emplace_back(1, static_cast<int>(offset), 0); // the stream itself
    std::string data;
    for (const auto& [type, field2, field3] : rows) {
        data += static_cast<char>(type);
        data += static_cast<char>((field2 >> 8) & 0xFF);
        data += static_cast<char>(field2 & 0xFF);
        data += static_cast<char>(field3);
    }
    file += std::to_string(streamNumber) + " 0 obj\n<< /Type /XRef /Size " +
            std::to_string(rows.size()) + " /W [1 2 1] /Root 1 0 R /Length " +
            std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream\nendobj\n";
    file += "startxref\n" + std::to_string(offset) + "\n%%EOF\n";
    return file;
}

} // namespace pdfcore
