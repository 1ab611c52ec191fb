#pragma once

#include <cstdio>
#include <stdexcept>
#include <string>
#include <utility>

namespace pdfalt {

// Base of every error the secondary library raises. The message is the library's fixed text.
class EkvPDFError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Formats a fixed message with printf-style arguments (never PDF bytes through %s).
template <typename... Args>
std::string FormatMessage(const char* format, Args... args) {
    const int length = std::snprintf(nullptr, 0, format, args...);
    std::string text(length > 0 ? static_cast<std::size_t>(length) : 0, '\0');
    if (length > 0) {
        std::snprintf(text.data(), text.size() + 1, format, args...);
    }
    return text;
}

#define UZ_PDFALT_ERROR(Name)                                                                      \
    class Name : public EkvPDFError {                                                              \
    public:                                                                                        \
        using EkvPDFError::EkvPDFError;                                                            \
    }

// Error classes of the library, grouped by the code that raises them. Add new ones here.

// zlib failures while compressing or decompressing a stream. The job engine's error hook
// recognises these two classes by name.
UZ_PDFALT_ERROR(EZCompressionError);
UZ_PDFALT_ERROR(EZDecompressionError);

} // namespace pdfalt
