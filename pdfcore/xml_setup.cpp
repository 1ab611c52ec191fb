/*
 * Runs xmlInitParser exactly once, through a static local whose initialization is thread-safe.
 */
#include "xml_setup.h"

#include <libxml/parser.h>

namespace pdfcore {

void PrepareXmlParser() {
    static const bool ready = (xmlInitParser(), true);
    (void)ready;
}

} // namespace pdfcore
