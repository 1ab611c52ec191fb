#pragma once

#include <cstddef>
#include <initializer_list>
#include <string>

#include <gtest/gtest.h>

#include "filters/filter.h"

namespace pdfalt::testing {

// Bytes from a list of values (so that NUL and high bytes read plainly in tables).
inline std::string Bytes(std::initializer_list<int> values) {
    std::string bytes;
    for (const int value : values) {
        bytes.push_back(static_cast<char>(value));
    }
    return bytes;
}

// Runs `action` and checks that it raises `Error` with exactly `message`.
template <typename Error, typename Action>
void ExpectError(Action&& action, const std::string& message) {
    try {
        action();
        ADD_FAILURE() << "no exception; expected: " << message;
    } catch (const Error& error) {
        EXPECT_EQ(error.what(), message);
    }
}

// One row of a decoder table: encoded input and the bytes it decodes to.
struct DecodeCase {
    const char* name;
    std::string encoded;
    std::string decoded;
};

// One row of a decoder error table: encoded input and the exact error message.
struct DecodeErrorCase {
    const char* name;
    std::string encoded;
    const char* message;
};

template <typename Filter> void ExpectDecodes(std::initializer_list<DecodeCase> cases) {
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Filter().DecodeString(c.encoded), c.decoded);
    }
}

template <typename Error, typename Filter>
void ExpectDecodeErrors(std::initializer_list<DecodeErrorCase> cases) {
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ExpectError<Error>([&] { Filter().DecodeString(c.encoded); }, c.message);
    }
}

// Lowers the decoder output limit for one test and restores it afterwards.
class DecodeLimit {
public:
    explicit DecodeLimit(std::size_t bytes) : m_saved(MaxDecodedSize()) {
        SetMaxDecodedSize(bytes);
    }
    ~DecodeLimit() { SetMaxDecodedSize(m_saved); }
    DecodeLimit(const DecodeLimit&) = delete;
    DecodeLimit& operator=(const DecodeLimit&) = delete;

private:
    std::size_t m_saved;
};

// Deterministic pseudo-random bytes drawn from the first `alphabet` byte values, so that small
// alphabets give many runs and repeats.
inline std::string PseudoRandomBytes(std::size_t size, unsigned alphabet, unsigned seed) {
    std::string bytes(size, '\0');
    std::uint32_t state = seed * 2654435761U + 1;
    for (char& byte : bytes) {
        state = state * 1664525U + 1013904223U;
        byte = static_cast<char>((state >> 16) % alphabet);
    }
    return bytes;
}

} // namespace pdfalt::testing
