#pragma once

// Small helpers shared by the writer's tests: values parsed from PDF text, an encryptor with
// chosen passwords.

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "crypt.h"
#include "objects.h"
#include "stream_reader.h"

namespace pdfalt::testing {

// The tag every parsed reference and indirect object carries.
inline constexpr std::uint32_t kTestTag = 7;

// One value parsed from PDF text by the library's reader.
inline std::unique_ptr<TkvPDFObject> ParseValue(const std::string& text) {
    TkvPDFStreamReader reader(text + " ", kTestTag);
    return reader.ParseObject();
}

inline std::unique_ptr<TkvPDFDictObject> ParseDict(const std::string& text) {
    auto value = ParseValue(text);
    if (As<TkvPDFDictObject>(value.get()) == nullptr) {
        return nullptr;
    }
    return std::unique_ptr<TkvPDFDictObject>(static_cast<TkvPDFDictObject*>(value.release()));
}

inline TkvPDFEncryptionSettings
EncryptionSettings(TkvPDFEncryptionLevel level, const std::string& owner, const std::string& user) {
    TkvPDFEncryptionSettings settings;
    settings.SetEnabled(true);
    settings.SetLevel(level);
    settings.SetOwnerPassword(owner);
    settings.SetUserPassword(user);
    return settings;
}

// Applies a PNG predictor of one type to every row: the inverse of what readers undo.
inline std::string PngEncode(std::string_view plain, std::size_t rowBytes, std::size_t pixelBytes,
                             int type) {
    std::string out;
    std::string previous(rowBytes, '\0');
    for (std::size_t start = 0; start < plain.size(); start += rowBytes) {
        const std::string row(plain.substr(start, rowBytes));
        out.push_back(static_cast<char>(type));
        for (std::size_t i = 0; i < row.size(); ++i) {
            const int x = static_cast<std::uint8_t>(row[i]);
            const int a = i >= pixelBytes ? static_cast<std::uint8_t>(row[i - pixelBytes]) : 0;
            const int b = static_cast<std::uint8_t>(previous[i]);
            const int c = i >= pixelBytes ? static_cast<std::uint8_t>(previous[i - pixelBytes]) : 0;
            int predicted = 0;
            if (type == 1) {
                predicted = a;
            } else if (type == 2) {
                predicted = b;
            } else if (type == 3) {
                predicted = (a + b) / 2;
            } else if (type == 4) {
                const int p = a + b - c;
                const int pa = std::abs(p - a);
                const int pb = std::abs(p - b);
                const int pc = std::abs(p - c);
                predicted = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
            }
            out.push_back(static_cast<char>(x - predicted));
        }
        previous = row;
        previous.resize(rowBytes, '\0');
    }
    return out;
}

// Bytes of a made-up image, varied enough that every predictor type changes them.
inline std::string Pixels(std::size_t count) {
    std::string bytes;
    for (std::size_t i = 0; i < count; ++i) {
        bytes.push_back(static_cast<char>((i * 37 + i / 7 * 11) & 0xFF));
    }
    return bytes;
}

// The offsets of the classic table that startxref names, entry 0 included.
inline std::vector<std::int64_t> XrefOffsets(const std::string& pdf) {
    const std::size_t startxref = pdf.rfind("startxref\r\n");
    if (startxref == std::string::npos) {
        ADD_FAILURE() << "no startxref";
        return {};
    }
    const std::int64_t xref = std::stoll(pdf.substr(startxref + 11));
    EXPECT_EQ(pdf.compare(static_cast<std::size_t>(xref), 6, "xref\r\n"), 0);
    std::istringstream table(pdf.substr(static_cast<std::size_t>(xref) + 6));
    int first = -1;
    int count = 0;
    table >> first >> count;
    EXPECT_EQ(first, 0);
    std::vector<std::int64_t> offsets;
    for (int i = 0; i < count; ++i) {
        std::string offset, generation, type;
        table >> offset >> generation >> type;
        EXPECT_EQ(offset.size(), 10U);
        EXPECT_EQ(type, i == 0 ? "f" : "n");
        offsets.push_back(std::stoll(offset));
    }
    return offsets;
}

// The body of object `number` between its header and "endobj", found through the table.
inline std::string ObjectBody(const std::string& pdf, std::int32_t number) {
    const std::vector<std::int64_t> offsets = XrefOffsets(pdf);
    if (static_cast<std::size_t>(number) >= offsets.size()) {
        ADD_FAILURE() << "no object " << number;
        return {};
    }
    const auto at = static_cast<std::size_t>(offsets.at(static_cast<std::size_t>(number)));
    const std::string header = "\r\n" + std::to_string(number) + " 0 obj\r\n";
    EXPECT_EQ(pdf.compare(at, header.size(), header), 0) << "object " << number;
    const std::size_t start = at + header.size();
    return pdf.substr(start, pdf.find("\r\nendobj\r\n", start) - start);
}

} // namespace pdfalt::testing
