// Text helpers shared by the command bodies and the services: Unicode white
// space (the White_Space property), UTF-8 validity, plain-decimal numbers.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pellix {

bool is_unicode_space(char32_t c);

// Removes leading and trailing Unicode white space. Bytes that are not valid
// UTF-8 count as text, never as space.
std::string_view trim_unicode_space(std::string_view text);

// The non-empty pieces of `text` between runs of Unicode white space.
std::vector<std::string_view> split_unicode_space(std::string_view text);

// The pieces of `text` between the separators, empty ones included.
std::vector<std::string_view> split_on(std::string_view text, char separator);

// Standard base64 with padding (as in data: addresses).
std::string base64(std::string_view bytes);

bool is_valid_utf8(std::string_view text);

// `text` with every invalid UTF-8 sequence replaced by U+FFFD, so that it can
// always be written as a JSON string.
std::string to_valid_utf8(std::string_view text);

// A decimal floating-point number spelled exactly by `piece` (optional sign,
// digits, optional fraction, optional exponent), or nothing. Infinities and
// not-a-number are refused, as is a number too large for a double; one too
// small reads as zero.
std::optional<double> parse_finite_decimal(std::string_view piece);

// The shortest plain decimal text that reads back as the same double: never
// an exponent, no decimal point for whole numbers (120, -3.25, 0.0000001).
std::string format_plain_decimal(double value);

} // namespace pellix
