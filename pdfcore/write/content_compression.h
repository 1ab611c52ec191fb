#pragma once

namespace pdfcore {

class TPDFDocument;
class TPDFPageTree;
class TPDFStream;

// True when the stream is stored as a plain Flate stream: its /Filter, not resolved, is
// written exactly as "/FlateDecode" or "[ /FlateDecode ]". Such streams are left as they are.
bool IsPlainFlateStream(const TPDFStream& stream);

// Re-encodes one content stream with Flate at zlib's default level: the stream is decoded
// through its filter chain and stored again with /Filter /FlateDecode, the old /DecodeParms
// removed and /Length set. Other keys stay. Plain Flate streams are left alone, and so is a
// stream whose decoding is not faithful (a filter we do not decode, damaged data, or output
// cut at the decoding limit), since re-encoding its partial or still-encoded data would lose
// content. Returns true when the stream was re-encoded.
bool CompressContentStream(TPDFStream& stream);

// Re-encodes every stream of the page tree's content list (CompressContentStream). When the
// last page asked for was not found, the list is still the previous page's, whose streams are
// plain Flate by then, so nothing changes.
void CompressSelectedPage(TPDFPageTree& pages);

// Goes to every page from 1 to the page count in turn and compresses its content. The page
// tree stands on the last page afterwards; the caller returns to its own page. Always true.
bool CompressContentStreams(TPDFDocument& document);

} // namespace pdfcore
