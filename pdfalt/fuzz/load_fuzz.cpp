// Loads raw bytes as a document and, when it loads, saves it to memory as the job does: as
// read, with every filter decoded, then recompressed with Flate and with RunLength, and once
// armoured. Typed errors are correct answers to bad bytes; anything else is a finding.
#include <cstdint>
#include <sstream>
#include <string>

#include "document_save.h"
#include "filters/filter.h"
#include "pdfalt/document.h"
#include "pdfalt/errors.h"

namespace {

struct SaveSettings {
    bool decode;
    int method; // -1: no compression
    int level;
    bool armour;
};

constexpr SaveSettings kSaves[] = {
    {false, -1, 0, false}, {true, -1, 0, false}, {true, 0, 3, false},
    {true, 1, 0, false},   {false, 0, 0, true},
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Small inputs must not decode into gigabytes.
    pdfalt::SetMaxDecodedSize(std::size_t{16} << 20);
    pdfalt::TkvPDFDocument document;
    try {
        if (!document.LoadFromBytes(std::string(reinterpret_cast<const char*>(data), size))) {
            return 0;
        }
    } catch (const pdfalt::EkvPDFError&) {
        return 0;
    }
    for (const SaveSettings& save : kSaves) {
        document.DecodeFiltersOnSave = save.decode;
        document.Compression = {};
        if (save.method >= 0) {
            document.SetCompression(save.method, save.level);
        }
        document.ASCIIEncode = {static_cast<std::uint8_t>(save.armour ? 1 : 0), 1};
        try {
            std::ostringstream out;
            pdfalt::WriteLoadedDocument(document, out);
        } catch (const pdfalt::EkvPDFError&) {
            // A stream that cannot be decoded stops the save with its decoder's error.
        }
    }
    return 0;
}
