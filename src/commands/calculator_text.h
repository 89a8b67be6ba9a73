// How the search field's text reads as a calculation in the page's
// language, before the calculator sees it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace pellix {

// Whether `language` (a page language code: "fr", "en"...) writes decimals
// with a comma.
bool writes_decimal_comma(std::string_view language);

// The text as the calculator reads it (a point for the decimal mark, no
// digit grouping), or nothing when it has no single reading as a
// calculation: "1,500" in French (1.5 or 1500?), "1,5" in English, a phone
// number or a date ("1-800-555-0199", "2024-01-15"), which are searched,
// not subtracted.
std::optional<std::string> calculator_reading(std::string_view text, std::string_view language);

} // namespace pellix
