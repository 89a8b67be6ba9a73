#include "commands/calculator_text.h"

#include <algorithm>
#include <array>
#include <regex>
#include <vector>

namespace pellix {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }

// Digits, separators and brackets only, with nothing that makes a
// calculation of them: a phone number ("+33 6 12 34 56 78",
// "(555) 123-4567", "1-800-555-0199") or a date ("2024-01-15",
// "15/01/2024", "15.01.2024").
bool phone_number_or_date(std::string_view text) {
  static const std::regex only_numbers(R"(^\s*\+?[\d\s().\-/]+$)");
  static const std::regex apart(R"(\d\s+\d|\)\s*\d|\d\s*\(|-0\d|\d\.\d+\.\d)");
  const std::string s(text);
  if (!std::regex_match(s, only_numbers)) return false;
  const auto count = [&](char c) { return std::count(s.begin(), s.end(), c); };
  return count('+') > 0 || count('-') >= 2 || count('/') >= 2 || std::regex_search(s, apart);
}

// "1,500,000" or "12,345.5": a first group of one to three digits that is
// no zero, then groups of exactly three.
bool grouping(const std::vector<std::string>& groups) {
  if (groups.size() < 2 || groups[0].empty() || groups[0].size() > 3 || groups[0][0] == '0') return false;
  return std::all_of(groups.begin() + 1, groups.end(), [](const std::string& g) { return g.size() == 3; });
}

std::string replace_commas(const std::string& run, const std::string& by) {
  std::string out;
  for (char c : run) out += c == ',' ? by : std::string(1, c);
  return out;
}

std::vector<std::string> split(const std::string& digits, char mark) {
  std::vector<std::string> parts;
  std::size_t from = 0;
  for (std::size_t at; (at = digits.find(mark, from)) != std::string::npos; from = at + 1)
    parts.push_back(digits.substr(from, at - from));
  parts.push_back(digits.substr(from));
  return parts;
}

// One run of digits, points and commas that begins and ends with a digit,
// as the calculator reads it; nothing when it has two readings or none.
// `listing`: it stands in a function's arguments or a vector, where a comma
// also separates.
std::optional<std::string> number_reading(const std::string& run, bool comma_decimal, bool listing) {
  const bool comma = run.find(',') != std::string::npos;
  const bool point = run.find('.') != std::string::npos;
  if (!comma) return run;
  // "max(1,5)", "[1,2]": the comma separates (the library's separator is
  // ";"; it reads "1,5" and "1, 5" as fifteen).
  if (listing) return comma_decimal ? std::nullopt : std::optional<std::string>(replace_commas(run, ";"));
  const std::string whole = point ? run.substr(0, run.find('.')) : run;
  const std::string fraction = point ? run.substr(run.find('.')) : "";
  auto groups = split(whole, ',');
  if (comma_decimal) {
    // "1.500,5" and "1,500.5" mix both marks: which one is the decimal?
    if (point) return std::nullopt;
    if (groups.size() == 2) {
      // "1,500" is 1.5 or 1500; "0,500" and "1234,567" are no grouping.
      if (groups[1].size() == 3 && grouping(groups)) return std::nullopt;
      return groups[0] + "." + groups[1];
    }
    // "1,500,000": grouping is its only reading.
  }
  if (!grouping(groups) || fraction.find(',') != std::string::npos) return std::nullopt;
  std::string out;
  for (const auto& g : groups) out += g;
  return out + fraction;
}

} // namespace

bool writes_decimal_comma(std::string_view language) {
  static constexpr std::array<std::string_view, 11> kCommaLanguages = {"fr", "de", "es", "it", "pt", "nl",
                                                                       "pl", "ru", "tr", "id", "vi"};
  return std::find(kCommaLanguages.begin(), kCommaLanguages.end(), language) != kCommaLanguages.end();
}

std::optional<std::string> calculator_reading(std::string_view text, std::string_view language) {
  if (phone_number_or_date(text)) return std::nullopt;
  const bool comma_decimal = writes_decimal_comma(language);
  std::string out;
  // Per open bracket: whether commas in it separate (a function's
  // arguments, a vector) rather than stand in numbers.
  std::vector<bool> listing;
  for (std::size_t i = 0; i < text.size();) {
    const char c = text[i];
    if (is_digit(c) && (i == 0 || !is_letter(text[i - 1]))) {
      std::size_t end = i;
      while (end < text.size() && (is_digit(text[end]) || ((text[end] == ',' || text[end] == '.') &&
                                                           end + 1 < text.size() && is_digit(text[end + 1]))))
        ++end;
      auto number = number_reading(std::string(text.substr(i, end - i)), comma_decimal,
                                   !listing.empty() && listing.back());
      if (!number) return std::nullopt;
      out += *number;
      i = end;
      continue;
    }
    if (c == ',') {
      // Outside a function's arguments or a vector, a comma apart from digits
      // ("1, 5") is no calculation.
      if (listing.empty() || !listing.back()) return std::nullopt;
      out += ';';
      ++i;
      continue;
    }
    if (c == '(' || c == '[') {
      std::size_t before = out.find_last_not_of(' ');
      listing.push_back(c == '[' || (before != std::string::npos && is_letter(out[before])));
    } else if ((c == ')' || c == ']') && !listing.empty()) {
      listing.pop_back();
    }
    out += c;
    ++i;
  }
  return out;
}

} // namespace pellix
