// The job's road through the facade on arbitrary bytes: load with an empty password,
// compress every page's content, set both options and save to memory. Nothing may escape
// the facade, and whatever it saves must load again.

#include "pdfcore/veltran_library.h"

#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    pdfcore::TVeltranPDFLibrary0912 library;
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    if (library.LoadFromStream(in, u"") != 1) {
        return 0;
    }
    library.CompressContent();
    library.SetOptionA(1);
    library.SetOptionB(1);
    std::ostringstream out;
    if (library.SaveToStream(out) != 1) {
        return 0;
    }
    std::istringstream again(out.str());
    if (library.LoadFromStream(again, u"") != 1 && library.EncryptionState() == 0) {
        __builtin_trap(); // a plain document we wrote ourselves must load again
    }
    return 0;
}
