#pragma once

// Content streams compared token by token, for a writer that rewrites page descriptions in
// their shortest text: the same operators with operands of equal value, inline images
// byte-equal.

#include <optional>
#include <string>
#include <string_view>

namespace pdfcore {

// nullopt when `a` and `b` hold the same tokens; otherwise what differs, e.g.
// "token 12: 0.5 vs 0.6" or "candidate does not tokenise". Content that does not tokenise
// on the source side compares by its bytes.
std::optional<std::string> ContentTokensDiffer(std::string_view a, std::string_view b);

} // namespace pdfcore
