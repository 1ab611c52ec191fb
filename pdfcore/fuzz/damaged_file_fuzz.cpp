// Whole files damaged the way files are damaged in the wild, through the job's road: load,
// compress, save to memory, load the saved file again and compare its pages with the source's.
// The first four bytes choose the damage; the rest is the file:
//   byte 0 % 4: 0 none, 1 junk before the file, 2 bytes inserted in the middle (every offset
//   after them shifts), 3 the file cut short;
//   bytes 1..3: the amount (junk or inserted length up to 1100 bytes) and the place, as a
//   fraction of the file's length.
// A saved file that does not load again, or whose pages differ from the source's, is a finding.

#include "document.h"
#include "optimize/compare.h"
#include "pdfcore/veltran_library.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <sstream>
#include <string>

namespace {

constexpr std::size_t kControlBytes = 4;

std::string Junk(std::size_t length) {
    static const std::string kPattern = "junk 7 0 obj << >> xref\r\n%%EOF\n";
    std::string junk;
    while (junk.size() < length) {
        junk += kPattern;
    }
    return junk.substr(0, length);
}

std::string Damaged(const std::uint8_t* data, std::size_t size) {
    std::string file(reinterpret_cast<const char*>(data + kControlBytes), size - kControlBytes);
    const std::size_t amount = (data[1] | (data[2] << 8)) % 1100;
    const std::size_t place = file.size() * data[3] / 256;
    switch (data[0] % 4) {
    case 1:
        return Junk(amount) + file;
    case 2:
        return file.insert(place, Junk(amount));
    case 3:
        return file.substr(0, place);
    default:
        return file;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < kControlBytes) {
        return 0;
    }
    const std::string file = Damaged(data, size);
    pdfcore::TVeltranPDFLibrary0912 library;
    std::istringstream in(file);
    if (library.LoadFromStream(in, u"") != 1 || library.EncryptionState() != 0) {
        return 0;
    }
    library.CompressContent();
    library.SetOptionA(1);
    library.SetOptionB(1);
    std::ostringstream out;
    if (library.SaveToStream(out) != 1) {
        return 0;
    }
    pdfcore::TPDFDocument source;
    pdfcore::TPDFDocument saved;
    if (source.LoadFromBytes(file, u"") != pdfcore::TPDFDocument::kLoaded ||
        saved.LoadFromBytes(out.str(), u"") != pdfcore::TPDFDocument::kLoaded) {
        __builtin_trap(); // what loaded once and was written by us must load again
    }
    pdfcore::TPDFCompareLimits limits;
    limits.MaxDecodedBytes = 1 << 22;
    const pdfcore::VerifyResult result =
        pdfcore::CompareDocuments(source, saved, pdfcore::VerifyScope::Pages, limits);
    if (!result.Same && result.Difference.find("too large to compare") == std::string::npos) {
        std::fprintf(stderr, "pages differ: %s\n", result.Difference.c_str());
        __builtin_trap(); // the road changed what a page shows
    }
    return 0;
}
