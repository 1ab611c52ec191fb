// Parses raw bytes as a sequence of PDF objects, reading stream data where an indirect object
// holds a stream, then the header, the startxref offset and a trailer.
#include <cstdint>
#include <string>

#include "objects.h"
#include "pdfalt/errors.h"
#include "stream_reader.h"

namespace {

void ParseAll(const std::string& input) {
    pdfalt::TkvPDFStreamReader reader(input, 1);
    while (!reader.AtEnd()) {
        const std::int64_t before = reader.Position();
        auto object = reader.ParseObject();
        auto* indirect = pdfalt::As<pdfalt::TkvPDFIndirectObject>(object.get());
        if (auto* stream = indirect ? pdfalt::As<pdfalt::TkvPDFStreamObject>(indirect->Value.get())
                                    : nullptr) {
            const auto* length =
                pdfalt::As<pdfalt::TkvPDFIntegerObject>(stream->Dict->Find("/Length"));
            stream->Data = reader.ReadStreamData(length ? length->Value : -1,
                                                 indirect->ObjectNumber, indirect->Generation);
            reader.ReadToken(); // "endobj"
        }
        if (!object || reader.Position() == before) {
            reader.Skip(1); // a closing delimiter on its own
        }
    }
}

template <typename Action> void Guarded(Action action) {
    try {
        action();
    } catch (const pdfalt::EkvPDFError&) {
        // A typed error is a correct answer to bad bytes.
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    Guarded([&] { ParseAll(input); });
    Guarded([&] { pdfalt::TkvPDFStreamReader(input, 1).ReadHeaderVersion(); });
    Guarded([&] { pdfalt::TkvPDFStreamReader(input, 1).FindStartXref(); });
    Guarded([&] { pdfalt::TkvPDFStreamReader(input, 1).ReadTrailer(); });
    return 0;
}
