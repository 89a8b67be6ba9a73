/*
 * Works on UTF-8 text and decimal numbers without depending on the process locale in the usual
 * case. The trimming, splitting and checking functions step through the bytes with one strict
 * decoder, and those that tolerate bad input move on by a single byte where it refuses. Trimming
 * and splitting return views into the caller's text, which must outlive them.
 */
#include "services/text.h"

#include <charconv>
#include <cstdint>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <locale.h>

namespace pellix {

namespace {

// Test length, not code, for failure: a NUL byte is valid and decodes to code 0 with length 1.
struct Decoded {
  char32_t code;
  std::size_t length; // 0 when the bytes at the position are not valid UTF-8
};

// Decodes one scalar value, refusing overlong forms, surrogates and values
// beyond U+10FFFF.
Decoded decode_utf8(std::string_view text, std::size_t pos) {
  // Plain char may be signed, and the comparisons below need values from 0 to 255.
  auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  unsigned char lead = byte(pos);
  if (lead < 0x80) return {lead, 1};
  std::size_t length;
  char32_t code;
  char32_t minimum;
  if ((lead & 0xE0) == 0xC0) {
    length = 2, code = lead & 0x1F, minimum = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    // The minimum is the least value that needs this many bytes. E2 82 AC builds 0x2, 0x82, then
    // 0x20AC, which passes; C0 80 gives 0, below 0x80, and is refused.
    length = 3, code = lead & 0x0F, minimum = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4, code = lead & 0x07, minimum = 0x10000;
  } else {
    // A continuation byte without a lead, or a lead of F8 and above, ends here.
    return {0, 0};
  }
  // Needs pos within the text, or the subtraction would wrap; the loops that call this check it
  // first.
  if (text.size() - pos < length) return {0, 0};
  for (std::size_t i = 1; i < length; ++i) {
    unsigned char next = byte(pos + i);
    if ((next & 0xC0) != 0x80) return {0, 0};
    code = (code << 6) | (next & 0x3F);
  }
  if (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return {0, 0};
  return {code, length};
}

} // namespace

bool is_unicode_space(char32_t c) {
  switch (c) {
  case 0x09: case 0x0A: case 0x0B: case 0x0C: case 0x0D: case 0x20:
  case 0x85: case 0xA0: case 0x1680:
  case 0x2028: case 0x2029: case 0x202F: case 0x205F: case 0x3000:
    return true;
  default:
    return c >= 0x2000 && c <= 0x200A;
  }
}

std::string_view trim_unicode_space(std::string_view text) {
  // These starting values mean that no content was found; text of nothing but spaces keeps them
  // and yields an empty view.
  std::size_t begin = text.size();
  std::size_t end = 0;
  for (std::size_t pos = 0; pos < text.size();) {
    Decoded d = decode_utf8(text, pos);
    std::size_t step = d.length == 0 ? 1 : d.length;
    // Invalid bytes count as content, so they are kept at the edges.
    if (d.length == 0 || !is_unicode_space(d.code)) {
      if (begin == text.size()) begin = pos;
      end = pos + step;
    }
    pos += step;
  }
  return begin < end ? text.substr(begin, end - begin) : std::string_view{};
}

// Empty pieces are kept: "a,,b" gives "a", "" and "b", and empty text gives one empty piece.
std::vector<std::string_view> split_on(std::string_view text, char separator) {
  std::vector<std::string_view> pieces;
  for (std::size_t start = 0;;) {
    std::size_t end = text.find(separator, start);
    pieces.push_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    if (end == std::string_view::npos) return pieces;
    start = end + 1;
  }
}

std::string base64(std::string_view bytes) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    // Three bytes fill 24 bits, cut into four groups of six. "Ma" makes 0x4D6100, whose groups 19,
    // 22 and 4 give "TWE", and the missing third byte gives "=".
    std::uint32_t chunk = std::uint32_t(static_cast<unsigned char>(bytes[i])) << 16;
    if (i + 1 < bytes.size()) chunk |= std::uint32_t(static_cast<unsigned char>(bytes[i + 1])) << 8;
    if (i + 2 < bytes.size()) chunk |= static_cast<unsigned char>(bytes[i + 2]);
    out += kAlphabet[(chunk >> 18) & 63];
    out += kAlphabet[(chunk >> 12) & 63];
    out += i + 1 < bytes.size() ? kAlphabet[(chunk >> 6) & 63] : '=';
    out += i + 2 < bytes.size() ? kAlphabet[chunk & 63] : '=';
  }
  return out;
}

std::vector<std::string_view> split_unicode_space(std::string_view text) {
  std::vector<std::string_view> pieces;
  // While start is npos no piece is open, so a run of spaces produces no empty pieces, unlike
  // split_on.
  std::size_t start = std::string_view::npos;
  for (std::size_t pos = 0; pos < text.size();) {
    Decoded d = decode_utf8(text, pos);
    std::size_t step = d.length == 0 ? 1 : d.length;
    bool space = d.length != 0 && is_unicode_space(d.code);
    if (space && start != std::string_view::npos) {
      pieces.push_back(text.substr(start, pos - start));
      start = std::string_view::npos;
    } else if (!space && start == std::string_view::npos) {
      start = pos;
    }
    pos += step;
  }
  // The last piece has no space after it to close it in the loop.
  if (start != std::string_view::npos) pieces.push_back(text.substr(start));
  return pieces;
}

bool is_valid_utf8(std::string_view text) {
  for (std::size_t pos = 0; pos < text.size();) {
    Decoded d = decode_utf8(text, pos);
    if (d.length == 0) return false;
    pos += d.length;
  }
  return true;
}

std::string to_valid_utf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t pos = 0; pos < text.size();) {
    Decoded d = decode_utf8(text, pos);
    if (d.length == 0) {
      // One U+FFFD per refused byte: a cut-off E2 82 becomes two of them.
      out += "\xEF\xBF\xBD";
      ++pos;
    } else {
      out.append(text.substr(pos, d.length));
      pos += d.length;
    }
  }
  return out;
}

std::optional<double> parse_finite_decimal(std::string_view piece) {
  // from_chars takes no plus sign; one plus before a digit or point is fine.
  if (piece.size() >= 2 && piece[0] == '+' && piece[1] != '+' && piece[1] != '-') piece.remove_prefix(1);
  if (piece.empty()) return std::nullopt;
  double value = 0;
  const char* first = piece.data();
  const char* last = first + piece.size();
  auto [ptr, ec] = std::from_chars(first, last, value, std::chars_format::general);
  // Trailing text such as the "x" in "1.5x" is refused, and so is a lone "+".
  if (ptr != last) return std::nullopt;
  if (ec == std::errc::result_out_of_range) {
    // The text is a well-formed number; strtod tells overflow (infinite,
    // refused) from underflow (zero or nearly, kept).
    static locale_t c_locale = newlocale(LC_ALL_MASK, "C", nullptr);
    // strtod needs a terminating NUL, which a view does not promise.
    std::string copy(piece);
    value = c_locale != nullptr ? strtod_l(copy.c_str(), nullptr, c_locale) : std::strtod(copy.c_str(), nullptr);
  } else if (ec != std::errc()) {
    return std::nullopt;
  }
  // from_chars also accepts "inf" and "nan"; they are refused here along with overflow.
  if (!std::isfinite(value)) return std::nullopt;
  return value;
}

std::string format_plain_decimal(double value) {
  // Fixed notation of the smallest subnormal needs 326 characters.
  char buffer[400];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
  // to_chars writes no terminating NUL, so the length comes from result.ptr.
  return std::string(buffer, result.ptr);
}

} // namespace pellix
