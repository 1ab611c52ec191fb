#pragma once

// A test-side reader of PDF files, independent of both libraries' parsers: a small tokeniser
// for values and a scan that finds top-level objects, stream data and the trailer. It
// understands just enough of the format for well-formed files written by other tools (qpdf
// output, corpus files), so that tests can check what a library reads against it.

#include <cstddef>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace testsupport {

struct ScanValue {
    enum class Type { Null, Boolean, Number, Name, String, Array, Dictionary, Reference, Keyword };
    Type Kind = Type::Null;
    bool Boolean = false;
    double Number = 0;
    // A name without its slash (#xx escapes decoded), a string's bytes, or a keyword.
    std::string Text;
    bool HexForm = false;                                   // a String written as <...>
    int ObjectNumber = 0;                                   // of a Reference
    int Generation = 0;                                     // of a Reference
    std::vector<ScanValue> Items;                           // of an Array
    std::vector<std::pair<std::string, ScanValue>> Entries; // of a Dictionary, in file order

    // The value of the first entry whose key is `key` (without the slash); nullptr when the
    // entry is absent or this is no dictionary.
    const ScanValue* Get(std::string_view key) const;
    bool IsName(std::string_view name) const;
};

// Reads the value that starts at `pos` (after white space and comments) and moves `pos` past
// it. "n g R" is one Reference. A word that is no number, boolean or null comes back as a
// Keyword; an empty or exhausted text gives Null.
ScanValue ReadValue(std::string_view text, std::size_t& pos);

// One top-level object "n g obj ... endobj".
struct ScanObject {
    int Number = 0;
    int Generation = 0;
    ScanValue Value;
    bool IsStream = false;
    // The stream's bytes as its /Length (direct, or an indirect number) gives them; empty when
    // the length is missing or runs past the end of the file.
    std::string Data;
    // From "n g obj" through "endobj"; empty when no "endobj" follows.
    std::string Text;
};

struct ScannedPdf {
    std::map<int, ScanObject> Objects; // the last definition of each object number
    // The trailer (or cross-reference stream) dictionary that startxref names, with the
    // entries it lacks taken from its /Prev sections; Null when there is none.
    ScanValue Trailer;

    // `value` itself, or for a reference the value of the object it names; nullptr for
    // nullptr and for a reference to an object the scan did not find.
    const ScanValue* Resolve(const ScanValue* value) const;
};

ScannedPdf ScanPdf(std::string_view bytes);

} // namespace testsupport
