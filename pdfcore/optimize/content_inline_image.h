#pragma once

// Where the data of an inline image ("BI" dictionary "ID" data "EI") ends. The data is binary
// and may hold "EI" itself, so the end is taken from the image's size when the data is not
// filtered, and otherwise from the first "EI" that stands alone and is followed by content
// that tokenises.

#include "optimize/content_tokens.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace pdfcore {

// The entries of an inline image's dictionary that fix the size of unfiltered data, fed
// token by token as they stand between "BI" and "ID".
class TInlineImageSize {
public:
    void Token(TContentTokenKind kind, std::string_view text);
    // Bytes of the data when the entries give them: no filter, width, height, bits per
    // component and a device or indexed colour space (or an image mask).
    std::optional<std::uint64_t> DataBytes() const;

private:
    std::int32_t m_depth = 0; // inside an array or dictionary value
    std::string m_key;        // the key whose value comes next, empty when a key comes next
    std::optional<std::int64_t> m_width, m_height, m_bits;
    std::string m_colorSpace; // a name, or the first item of an array
    bool m_imageMask = false;
    bool m_filtered = false;
};

// Answers whether the content after a candidate "EI" reads as content.
using TFollowsCleanly = std::function<bool(std::string_view rest)>;

// The offset in `text` just past the "EI" that ends the data beginning at `dataStart`, or
// nullopt when no end can be found. An "EI" counts when white space comes before it and white
// space, a delimiter or the end of `text` after it.
std::optional<std::size_t> InlineImageEnd(std::string_view text, std::size_t dataStart,
                                          std::optional<std::uint64_t> dataBytes,
                                          const TFollowsCleanly& followsCleanly);

} // namespace pdfcore
