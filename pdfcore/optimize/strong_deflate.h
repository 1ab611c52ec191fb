#pragma once

// The strongest zlib-format compression we have: libdeflate at its highest level and, at
// maximum effort, Zopfli. Both write zlib streams that every Flate reader accepts.

#include <string>
#include <string_view>

namespace pdfcore {

enum class TDeflateStrength {
    Quick,      // libdeflate level 6: for measuring one layout against another
    Strong,     // libdeflate level 12
    Exhaustive, // Zopfli, keeping libdeflate's result when it is smaller
};

// A complete zlib stream holding `data`. Never fails: when the compressor cannot run (no
// memory) the result is a zlib stream of stored blocks made by libdeflate level 0, and if even
// that fails, empty (the caller then keeps what it had).
std::string StrongDeflate(std::string_view data, TDeflateStrength strength);

} // namespace pdfcore
