#include "services/weather.h"

#include <cstdlib>

#include <libsoup/soup.h>

#include "core/json_reader.h"
#include "services/text.h"

namespace pellix {

namespace {

const nlohmann::json* first_element(const nlohmann::json* value) {
  if (value == nullptr || !value->is_array() || value->empty()) return nullptr;
  return &value->front();
}

const nlohmann::json* member(const nlohmann::json* value, const char* key) {
  if (value == nullptr || !value->is_object()) return nullptr;
  auto it = value->find(key);
  return it == value->end() ? nullptr : &*it;
}

std::string text_or(const nlohmann::json* value, const char* fallback) {
  return value != nullptr && value->is_string() ? value->get<std::string>() : fallback;
}

// "Service Unavailable" for 503; nothing for a code without a standard phrase.
std::string status_text(long status) {
  std::string text = "http " + std::to_string(status);
  const char* phrase = soup_status_get_phrase(static_cast<guint>(status));
  if (phrase != nullptr && std::string_view(phrase) != "Unknown Error") text += std::string(" ") + phrase;
  return text;
}

} // namespace

std::string weather_base_url() {
  const char* env = std::getenv("PELLIX_WEATHER_URL");
  std::string base = env != nullptr && *env != '\0' ? env : kDefaultWeatherUrl;
  while (!base.empty() && base.back() == '/') base.pop_back();
  return base;
}

std::string encode_path_segment(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (char ch : text) {
    auto c = static_cast<unsigned char>(ch);
    // A URL parser drops tabs and line ends wherever they are.
    if (c == '\t' || c == '\n' || c == '\r') continue;
    bool encode = c <= 0x20 || c >= 0x7F;
    switch (c) {
    case '"': case '<': case '>': case '`': case '{': case '}':
    case '/': case '\\': case '?': case '#':
    // A raw '%' would be read as an escape; a city of dots as "." or ".."
    // would drop the city or climb out of the service's path.
    case '%': case '.':
      encode = true;
      break;
    default:
      break;
    }
    if (encode) {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 0x0F];
    } else {
      out += ch;
    }
  }
  return out;
}

std::string weather_request_url(std::string_view base, std::string_view city) {
  city = trim_unicode_space(city);
  if (city.size() > kMaxCityBytes) {
    // Cut between characters: continuation bytes are 10xxxxxx.
    std::size_t end = kMaxCityBytes;
    while (end > 0 && (static_cast<unsigned char>(city[end]) & 0xC0) == 0x80) --end;
    city = city.substr(0, end);
  }
  return std::string(base) + "/" + encode_path_segment(city) + "?format=j1";
}

const char* weather_icon(std::string_view code) {
  if (code == "113") return "\u2600\uFE0F";
  if (code == "116" || code == "119" || code == "122") return "\u26C5";
  if (code == "143" || code == "248" || code == "260") return "\U0001F32B\uFE0F";
  return "\U0001F326\uFE0F";
}

Json reduce_weather(const nlohmann::json& answer) {
  const nlohmann::json* cur = first_element(member(&answer, "current_condition"));
  const nlohmann::json* area = first_element(member(&answer, "nearest_area"));
  std::string code = text_or(member(cur, "weatherCode"), "113");
  Json report;
  report["temp"] = text_or(member(cur, "temp_C"), "--");
  report["condition"] = text_or(member(first_element(member(cur, "weatherDesc")), "value"), "Clear");
  report["city"] = text_or(member(first_element(member(area, "areaName")), "value"), "--");
  report["icon"] = weather_icon(code);
  return report;
}

Result<Json> fetch_weather(const HttpClient& client, std::string_view base, std::string_view city) {
  auto response = client.get(weather_request_url(base, city));
  if (!response) {
    // Whether the head came or not, a failed exchange is the network's.
    return fail("réseau: " + response.error().message);
  }
  if (response->status < 200 || response->status > 299) return fail(status_text(response->status));
  // Members sorted, not kept in order: a hostile object of many members
  // costs a logarithmic search per member, not a linear one.
  auto answer = read_json<nlohmann::json>(response->body);
  if (!answer) {
    switch (answer.error().refusal) {
    case JsonRefusal::TooDeep:
      return fail("json: nesting deeper than " + std::to_string(kMaxJsonDepth) + " levels");
    case JsonRefusal::TooLong:
      return fail("json: larger than " + std::to_string(kMaxJsonBytes) + " bytes");
    case JsonRefusal::Unreadable:
      break;
    }
    return fail("json: " + to_valid_utf8(answer.error().detail));
  }
  return reduce_weather(*answer);
}

} // namespace pellix
