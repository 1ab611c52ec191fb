#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "object_store.h"
#include "objects.h"

namespace pdfalt {

class TkvPDFEncryption;

// Object number passed for values that must never be encrypted (the trailer's /ID).
inline constexpr std::int32_t kNoEncryption = -1;

// "k 0 R": the text of a reference to object k of the written file.
std::string ReferenceText(std::int32_t number);

// Fixed notation with exactly ten digits after a "." whatever the locale (612 gives
// "612.0000000000"). A value that is not finite, which no PDF number can be, gives zero.
std::string RealText(double value);

// Upper-case hexadecimal digits of `bytes`, two per byte, without delimiters.
std::string HexText(std::string_view bytes);

// The raw bytes of a string object: a literal's content, or a hexadecimal string's digits
// decoded.
std::string StringBytes(const TkvPDFStringObject& string);

// Turns values into PDF text for the writer. References are looked up in the main store, then
// in the save-time store, and written with the target's NewNumber, or as "null" when neither
// store holds a numbered target. With an encryptor, strings of object n are encrypted with
// that object's key (generation 0) and written as hexadecimal strings.
class TkvValueWriter {
public:
    // The stores and the encryptor are not owned and must outlive the writer; `saveStore` and
    // `encryptor` may be nullptr.
    TkvValueWriter(const TkvPDFObjectStore& mainStore, const TkvPDFObjectStore* saveStore,
                   const TkvPDFEncryption* encryptor);

    // The text of `value` as part of object `objectNumber` (kNoEncryption: never encrypted).
    // nullptr gives "null". A boolean whose value is neither 0 nor 1 gives "". Nesting past
    // kMaxNesting raises ENestingTooDeep.
    std::string Text(const TkvPDFObject* value, std::int32_t objectNumber) const;
    void Append(std::string& out, const TkvPDFObject* value, std::int32_t objectNumber) const;

    // The new number of a reference's target: the main store's object when it has one, else
    // the save-time store's; 0 when neither has a numbered target.
    std::int32_t NewNumberOf(const TkvPDFIndirectReference& reference) const;

    // Values nest at most this deep; the reader never builds deeper ones.
    static constexpr int kMaxNesting = 512;

private:
    void AppendAt(std::string& out, const TkvPDFObject* value, std::int32_t objectNumber,
                  int depth) const;
    void AppendString(std::string& out, const TkvPDFStringObject& string,
                      std::int32_t objectNumber) const;
    void AppendDictionary(std::string& out, const TkvPDFDictObject& dict, std::int32_t objectNumber,
                          int depth) const;

    const TkvPDFObjectStore& m_main;
    const TkvPDFObjectStore* m_save;
    const TkvPDFEncryption* m_encryptor;
};

// True when the dictionary's /Type is the name /Page; such a dictionary is written with a
// last line "/Parent 3 0 R" pointing at the flat page-tree root.
bool IsPageDictionary(const TkvPDFDictObject& dict);

// Object number of the flat page-tree root of every written file.
inline constexpr std::int32_t kPageRootNumber = 3;

} // namespace pdfalt
