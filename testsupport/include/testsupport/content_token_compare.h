#pragma once

// Page descriptions compared token by token, independently of our libraries' tokenisers:
// the same operators in the same order with operands of equal value (numbers by decimal
// value, strings and names by their bytes), inline images byte-equal, comments and white
// space aside. For checking a writer that rewrites content in its shortest text.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace testsupport {

// Each token in one canonical text: a number in its shortest decimal form, a string as "("
// and its bytes, a name as "/" and its bytes, an inline image as its bytes from "BI" to "EI".
// nullopt when the content does not tokenise (an unbalanced string, a stray delimiter).
std::optional<std::vector<std::string>> CanonicalContentTokens(std::string_view content);

// nullopt when `a` and `b` hold the same tokens, or else what differs. Content that does not
// tokenise compares by its bytes.
std::optional<std::string> ContentTokenDifference(std::string_view a, std::string_view b);

} // namespace testsupport
