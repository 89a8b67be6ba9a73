// The current weather of a city from the console-weather service's j1
// answer, reduced to the four texts of the bar's weather chip.
#pragma once

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/result.h"
#include "services/http_client.h"

namespace pellix {

inline constexpr const char* kDefaultWeatherUrl = "https://wttr.in";

// PELLIX_WEATHER_URL when set and not empty, else the public service.
std::string weather_base_url();

// The city as one path segment: what a URL parser would encode in a path,
// plus '/', '\', '?' and '#', which would otherwise end the segment,
// and '%' and '.', which would be read as an escape or as a dot segment.
std::string encode_path_segment(std::string_view text);

// A longer city is cut (between characters) to this many bytes.
inline constexpr std::size_t kMaxCityBytes = 256;

// base + "/" + encoded trimmed city + "?format=j1".
std::string weather_request_url(std::string_view base, std::string_view city);

// ☀️, ⛅, 🌫️ or 🌦️ for the service's three-digit condition code.
const char* weather_icon(std::string_view code);

// temp, condition, city, icon; every missing or mistyped member falls back.
Json reduce_weather(const nlohmann::json& answer);

// The whole request: a WeatherReport, or "réseau: …", "http 503 Service
// Unavailable" or "json: …".
Result<Json> fetch_weather(const HttpClient& client, std::string_view base, std::string_view city);

} // namespace pellix
