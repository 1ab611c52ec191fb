#pragma once

// The encryption values of a file read by the test-side scanner, in the form the library's
// reader hands them to the decryptor.

#include "crypt.h"

#include "testsupport/hex.h"
#include "testsupport/pdf_scan.h"

#include <cstdint>
#include <optional>
#include <string>

namespace pdfalt::testing {

// A string as the reader holds it: Text with its delimiters, hexadecimal digits or the
// unescaped bytes of a literal.
inline std::string StringText(const testsupport::ScanValue& string) {
    return string.HexForm ? "<" + testsupport::Hex(string.Text) + ">" : "(" + string.Text + ")";
}

// nullopt when the trailer names no /Encrypt dictionary.
inline std::optional<TkvEncryptionValues> ReadEncryptionValues(const testsupport::ScannedPdf& pdf) {
    using testsupport::ScanValue;
    const ScanValue* encrypt = pdf.Resolve(pdf.Trailer.Get("Encrypt"));
    if (encrypt == nullptr || encrypt->Kind != ScanValue::Type::Dictionary) {
        return std::nullopt;
    }
    const auto integer = [&](const char* key) -> std::optional<std::int64_t> {
        const ScanValue* value = encrypt->Get(key);
        if (value == nullptr || value->Kind != ScanValue::Type::Number) {
            return std::nullopt;
        }
        return static_cast<std::int64_t>(value->Number);
    };
    const auto string = [&](const char* key) {
        const ScanValue* value = encrypt->Get(key);
        return value != nullptr && value->Kind == ScanValue::Type::String ? StringText(*value)
                                                                          : std::string();
    };
    TkvEncryptionValues values;
    if (const ScanValue* filter = encrypt->Get("Filter");
        filter != nullptr && filter->Kind == ScanValue::Type::Name) {
        values.Filter = "/" + filter->Text;
    }
    values.V = integer("V");
    values.R = integer("R");
    values.Length = integer("Length");
    values.P = integer("P");
    values.O = string("O");
    values.U = string("U");
    if (const ScanValue* id = pdf.Trailer.Get("ID");
        id != nullptr && !id->Items.empty() && id->Items[0].Kind == ScanValue::Type::String) {
        const std::string text = StringText(id->Items[0]);
        values.FileID = text.substr(1, text.size() - 2);
    }
    return values;
}

} // namespace pdfalt::testing
