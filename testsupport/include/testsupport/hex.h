#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace testsupport {

// Lower-case hexadecimal digits of `bytes`, two per byte.
std::string Hex(std::string_view bytes);
// The same for fixed binary values such as keys and digests (std::array<std::uint8_t, N>).
std::string Hex(std::span<const std::uint8_t> bytes);

// The bytes written by pairs of hexadecimal digits in either letter case; a trailing odd
// digit is ignored. Test data only: any other character gives an unspecified byte.
std::string Unhex(std::string_view digits);

} // namespace testsupport
