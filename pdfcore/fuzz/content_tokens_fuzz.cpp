// Content tokenised and written in its shortest text, then read back: the rewrite must hold
// the same tokens, rewriting it again must change nothing, and the token comparison must find
// no difference. The first byte splits the rest into two parts, as a page's content array
// would hold them.

#include "optimize/compare_content.h"
#include "optimize/content_tokens.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
    const std::size_t split = text.empty() ? 0 : data[0] % (text.size() + 1);
    const std::vector<std::string_view> parts = {text.substr(0, split), text.substr(split)};

    for (const auto& input : {std::vector<std::string_view>{text}, parts}) {
        const std::optional<std::string> compact = pdfcore::CompactContent(input);
        if (!compact) {
            continue;
        }
        const std::string_view single(*compact);
        if (pdfcore::CompactContent(std::vector<std::string_view>{single}) != compact) {
            __builtin_trap();
        }
        if (input.size() == 1 && pdfcore::ContentTokensDiffer(text, *compact).has_value()) {
            __builtin_trap();
        }
    }
    return 0;
}
