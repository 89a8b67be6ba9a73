// Any body the weather service may send, and any city the user may type:
// the reduction always gives its four texts, and the request stays one
// path segment under the service's address.
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/json_reader.h"
#include "services/weather.h"

using namespace pellix;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);

  std::string url = weather_request_url("http://w/base", text);
  std::string_view segment(url);
  if (!segment.starts_with("http://w/base/") || !segment.ends_with("?format=j1")) std::abort();
  segment = segment.substr(14, segment.size() - 14 - 10);
  if (segment.find_first_of("/?#\\. \t\r\n") != std::string_view::npos) std::abort();
  // Every '%' starts an escape of two hexadecimal digits.
  for (std::size_t i = segment.find('%'); i != std::string_view::npos; i = segment.find('%', i + 1))
    if (i + 2 >= segment.size() || !std::isxdigit(static_cast<unsigned char>(segment[i + 1])) ||
        !std::isxdigit(static_cast<unsigned char>(segment[i + 2])))
      std::abort();
  if (segment.size() > 3 * kMaxCityBytes) std::abort();

  auto answer = read_json<nlohmann::json>(text);
  if (!answer) return 0;
  Json report = reduce_weather(*answer);
  for (const char* key : {"temp", "condition", "city", "icon"})
    if (!report.contains(key) || !report[key].is_string()) std::abort();
  (void)report.dump(-1, ' ', false, Json::error_handler_t::strict);
  return 0;
}
