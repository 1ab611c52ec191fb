/*
 * Reads the /Encrypt dictionary that the trailer of a scanned file names, either directly or by
 * reference, and copies its entries into a TPDFEncryptValues. Tests can then compare what a writer
 * stored with what the security handler works from. Missing or wrongly typed number entries become
 * 0 and missing text entries become empty. Other fields keep the struct's defaults unless their
 * entry is present with the right kind. The first /ID string from the trailer is copied as well.
 */
#pragma once

// The encryption values of a file read by the test-side scanner, in the handler's own struct.

#include "security.h"

#include "testsupport/pdf_scan.h"

#include <cstdint>

namespace pdfcore::testpdf {

// Each entry read the way the format defines it; `objectNumber` receives the number of an
// indirect /Encrypt dictionary.
inline TPDFEncryptValues EncryptValuesOf(const testsupport::ScannedPdf& pdf,
                                         int* objectNumber = nullptr) {
    using testsupport::ScanValue;
    // Returned unchanged when /Encrypt does not resolve, so every field then keeps its default.
    TPDFEncryptValues values;
    const ScanValue* reference = pdf.Trailer.Get("Encrypt");
    // Only a reference carries an object number to report. A direct dictionary leaves
    // *objectNumber untouched.
    if (reference != nullptr && reference->Kind == ScanValue::Type::Reference &&
        objectNumber != nullptr) {
        *objectNumber = reference->ObjectNumber;
    }
    // Resolve is given the trailer entry even when it is null, and a null result ends the read.
    const ScanValue* encrypt = pdf.Resolve(reference);
    if (encrypt == nullptr) {
        return values;
    }
    // Missing or non-number values read as 0. Going through int64 first keeps an unsigned-style /P
    // meaningful: 4294967292 becomes int64 4294967292 and then wraps to int32 -4, where a direct
    // cast to int32 would be out of range.
    const auto number = [](const ScanValue& dict, const char* key) {
        const ScanValue* v = dict.Get(key);
        return v != nullptr && v->Kind == ScanValue::Type::Number
                   ? static_cast<std::int32_t>(static_cast<std::int64_t>(v->Number))
                   : 0;
    };
    // The kind is not checked here: Text is read from whatever value the key holds, and a missing
    // key gives an empty string.
    const auto text = [](const ScanValue& dict, const char* key) {
        const ScanValue* v = dict.Get(key);
        return v != nullptr ? v->Text : std::string();
    };
    values.Filter = text(*encrypt, "Filter");
    values.V = number(*encrypt, "V");
    values.R = number(*encrypt, "R");
    values.Length = number(*encrypt, "Length");
    values.P = number(*encrypt, "P");
    values.O = text(*encrypt, "O");
    values.U = text(*encrypt, "U");
    values.OE = text(*encrypt, "OE");
    values.UE = text(*encrypt, "UE");
    values.Perms = text(*encrypt, "Perms");
    // Set only when present as a boolean, so any other kind leaves the struct's default.
    if (const ScanValue* meta = encrypt->Get("EncryptMetadata");
        meta != nullptr && meta->Kind == ScanValue::Type::Boolean) {
        values.EncryptMetadata = meta->Boolean;
    }
    values.StmF = text(*encrypt, "StmF");
    values.StrF = text(*encrypt, "StrF");
    // Only the crypt filter named StdCF is read. HasStdCF tells tests whether that dictionary was
    // there at all, and its /Length is copied only when it is a number.
    if (const ScanValue* cf = encrypt->Get("CF")) {
        if (const ScanValue* stdCF = cf->Get("StdCF");
            stdCF != nullptr && stdCF->Kind == ScanValue::Type::Dictionary) {
            values.HasStdCF = true;
            values.StdCFMethod = text(*stdCF, "CFM");
            if (const ScanValue* length = stdCF->Get("Length");
                length != nullptr && length->Kind == ScanValue::Type::Number) {
                values.StdCFLength = static_cast<std::int32_t>(length->Number);
            }
        }
    }
    if (const ScanValue* id = pdf.Trailer.Get("ID");
        id != nullptr && id->Kind == ScanValue::Type::Array) {
        // An empty /ID array gives an empty FirstID, and later items of the array are not read.
        values.FirstID = id->Items.empty() ? std::string() : id->Items[0].Text;
    }
    return values;
}

} // namespace pdfcore::testpdf
