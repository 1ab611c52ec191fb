// Reads a whole file's structure: startxref, the cross-reference chain (classic tables,
// streams, /Prev and /XRefStm), object streams, then every object the entries name.
#include <cstdint>
#include <string>

#include "filters/filter.h"
#include "object_store.h"
#include "pdfalt/errors.h"
#include "records.h"
#include "stream_reader.h"
#include "xref_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Small inputs cannot legitimately expand to more than this; a lower limit keeps
    // decompression bombs from slowing the search.
    pdfalt::SetMaxDecodedSize(std::size_t{16} << 20);
    const std::string input(reinterpret_cast<const char*>(data), size);
    try {
        pdfalt::TkvPDFStreamReader reader(input, 3);
        pdfalt::TkvPDFObjectStore store;
        pdfalt::TkvPDFTrailer trailer;
        pdfalt::TkvPDFInfo info;
        pdfalt::TkvXRefReader xref(reader, store, trailer, info);
        xref.ReadChain(reader.FindStartXref());
        xref.ExpandObjectStreams();
        for (const auto& [number, item] : xref.Table().Entries()) {
            xref.ReadObjectAt(item.Offset);
        }
        for (const auto& [number, entry] : xref.StreamEntries().Entries()) {
            if (entry.EntryType == 1) {
                xref.ReadObjectAt(entry.Field2);
            }
        }
    } catch (const pdfalt::EkvPDFError&) {
        // A typed error is a correct answer to bad bytes.
    }
    return 0;
}
