#pragma once

namespace pdfcore {

// Sets up libxml2's global tables once. libxml2 does this on first use, which is not safe
// when two threads get there at once; documents on separate threads are fine once it has
// run. Every part of the library that parses XML calls this first.
void PrepareXmlParser();

} // namespace pdfcore
