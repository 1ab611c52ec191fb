/*
 * Finds object headers of the form "number generation obj" anywhere in a source by testing each
 * "o" byte against a fixed window that ends just after it. Each header gives an entry in three
 * parallel vectors (number, generation and the file offset of the number's first digit), which the
 * accessors read by index, and a line in a text log. Afterward it copies the dictionary that
 * follows the last "trailer" keyword. Each call to Analyse clears all earlier results first.
 */
#include "raw_analyser.h"

#include "parser.h"

#include <array>
#include <charconv>

namespace pdfcore {

namespace {

// Each candidate "o" is examined in a 50-byte window that puts it at index 47: 47 bytes for
// the number, the generation and their white space, then "obj".
constexpr std::size_t kWindow = 50;
constexpr std::size_t kAt = 47;

// A run too long for 32 bits gives -1.
std::int32_t DigitRunValue(std::string_view digits) {
    std::int32_t value = 0;
    const auto result = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    return result.ec == std::errc() && result.ptr == digits.data() + digits.size() ? value : -1;
}

void AppendNumber(std::string& text, std::int64_t value) {
    text += std::to_string(value);
}

} // namespace

// The same index check is used by all three accessors: an index out of range gives 0.
std::int32_t TBPLRawAnalyser::ObjectNumber(std::int32_t index) const {
    return index >= 0 && index < ObjectCount() ? m_numbers[static_cast<std::size_t>(index)] : 0;
}

std::int32_t TBPLRawAnalyser::Generation(std::int32_t index) const {
    return index >= 0 && index < ObjectCount() ? m_generations[static_cast<std::size_t>(index)] : 0;
}

std::int64_t TBPLRawAnalyser::Location(std::int32_t index) const {
    return index >= 0 && index < ObjectCount() ? m_locations[static_cast<std::size_t>(index)] : 0;
}

void TBPLRawAnalyser::Analyse(std::string_view source) {
    m_numbers.clear();
    m_generations.clear();
    m_locations.clear();
    m_trailer.clear();
    m_log.clear();

    std::size_t candidates = 0;
    for (const char c : source) {
        candidates += c == 'o' ? 1 : 0;
    }
    AppendNumber(m_log, static_cast<std::int64_t>(candidates));
    m_log += " \"o\" characters in the file\r\n";

    std::array<char, kWindow> window{};
    for (std::size_t at = 0; at < source.size(); ++at) {
        // Two bytes must follow for the "bj" test, which also keeps the window copy inside the
        // source.
        if (source[at] != 'o' || at + 2 >= source.size()) {
            continue;
        }
        // Bytes before the start of the file read as NUL, which counts as white space, so a
        // header in the first 47 bytes is still found.
        window.fill('\0');
        // For at = 10: from = 0 and into = 37, so window[37..49] holds source[0..12] and the "o"
        // sits at index 47.
        const std::size_t from = at >= kAt ? at - kAt : 0;
        const std::size_t into = kAt - (at - from);
        for (std::size_t k = 0; k + into < kWindow; ++k) {
            window[into + k] = source[from + k];
        }
        if (window[48] != 'b' || window[49] != 'j' || !IsWhite(window[46])) {
            continue;
        }
        // Walking back from index 45 must find white space, then generation digits, then white
        // space, then number digits, then white space. A digit run that reaches window[0] is
        // rejected, as it may go on before the window.
        std::size_t i = 45;
        while (i > 0 && IsWhite(window[i])) {
            --i;
        }
        if (!IsDigit(window[i])) {
            continue;
        }
        const std::size_t generationEnd = i + 1;
        while (i > 0 && IsDigit(window[i])) {
            --i;
        }
        if (!IsWhite(window[i]) || i == 0) {
            continue;
        }
        const std::size_t generationStart = i + 1;
        while (i > 0 && IsWhite(window[i])) {
            --i;
        }
        if (!IsDigit(window[i])) {
            continue;
        }
        const std::size_t numberEnd = i + 1;
        while (i > 0 && IsDigit(window[i])) {
            --i;
        }
        if (!IsWhite(window[i])) {
            continue;
        }
        const std::size_t numberStart = i + 1;
        const std::string_view view(window.data(), window.size());
        const std::int32_t number =
            DigitRunValue(view.substr(numberStart, numberEnd - numberStart));
        const std::int32_t generation =
            DigitRunValue(view.substr(generationStart, generationEnd - generationStart));
        // Window index 47 is source offset `at`, so for at = 10 a number starting at window index
        // 37 is at offset 0.
        const auto location = static_cast<std::int64_t>(at) - static_cast<std::int64_t>(kAt) +
                              static_cast<std::int64_t>(numberStart);
        m_numbers.push_back(number);
        m_generations.push_back(generation);
        m_locations.push_back(location);
        m_log += "Object (";
        AppendNumber(m_log, number);
        m_log += ' ';
        AppendNumber(m_log, generation);
        m_log += " obj) found at ";
        AppendNumber(m_log, location);
        m_log += "\r\n";
    }

    // Only the first ">>" within 2048 bytes of the "<<" ends the copy, so a nested dictionary cuts
    // it short; nothing is stored when none is found.
    if (const std::size_t keyword = source.rfind("trailer"); keyword != std::string_view::npos) {
        const std::size_t open = source.find("<<", keyword + 1);
        if (open != std::string_view::npos) {
            const std::string_view text = source.substr(open, 2048);
            if (const std::size_t close = text.find(">>"); close != std::string_view::npos) {
                m_trailer = std::string(text.substr(0, close + 2));
            }
        }
    }
    AppendNumber(m_log, ObjectCount());
    m_log += " \"obj\" tokens in the file\r\n";
}

} // namespace pdfcore
