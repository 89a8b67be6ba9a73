/*
 * Follows a weather request from the city typed by the user to the four texts the page shows. The
 * first tests call the separate steps directly: city to URL, code to icon, service answer to
 * report. The WeatherService tests then run fetch_weather with a real HttpClient against servers
 * on the loopback interface, whose handlers play slow, broken or redirecting services. Errors are
 * told apart by prefix: "http " for a status, "json: " for a body that cannot be used, "réseau: "
 * for a failed exchange. The last tests add proxies, the get_weather command and the setting of
 * the service's address.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <future>
#include <mutex>
#include <condition_variable>

#include "commands/commands.h"
#include "core/json_reader.h"
#include "fakes.h"
#include "fixture_dir.h"
#include "loopback_server.h"
#include "services/weather.h"

using namespace pellix;
using namespace pellix::testing;
using namespace std::chrono_literals;

namespace {


// U+FE0F, which asks for the emoji form of the character before it, is invisible in an editor,
// hence the escapes.
const std::string kSun = "\u2600\uFE0F";
const std::string kSunCloud = "\u26C5";
const std::string kFog = "\U0001F32B\uFE0F";
// Also the icon for any code the table does not list.
const std::string kRain = "\U0001F326\uFE0F";

// A missing file gives an empty string and no error here; it shows up later, when the text is
// parsed as JSON.
std::string fixture(const std::string& name) {
  std::ifstream in(kFixtureDir / name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(WeatherRequest, CityIsOnePercentEncodedPathSegment) {
  struct Case {
    std::string city;
    std::string url;
  };
  // The city is trimmed, including wide spaces such as U+3000, then cut to 256 bytes, and only
  // then encoded, so the cut never falls inside a %XX. Zürich gives Z%C3%BCrich, as ü is the two
  // bytes C3 BC. Tabs and line ends inside the name are dropped, while other control characters
  // are encoded. Dots are encoded too, since a segment of one or two dots would be a step in the
  // path, and a typed % becomes %25, so that %2E%2E stays plain text.
  const Case cases[] = {
      {" Lyon ", "http://w/Lyon?format=j1"},
      {"New York", "http://w/New%20York?format=j1"},
      {"Zürich", "http://w/Z%C3%BCrich?format=j1"},
      {"São Paulo", "http://w/S%C3%A3o%20Paulo?format=j1"},
      {"\u3000\t", "http://w/?format=j1"},
      {"", "http://w/?format=j1"},
      {"a/b?c#d\\e", "http://w/a%2Fb%3Fc%23d%5Ce"
                     "?format=j1"},
      {"<\"`{}>", "http://w/%3C%22%60%7B%7D%3E?format=j1"},
      {"~!$&'()*+,;=:@[]|^-_", "http://w/~!$&'()*+,;=:@[]|^-_?format=j1"},
      {".", "http://w/%2E?format=j1"},
      {"..", "http://w/%2E%2E?format=j1"},
      {"St. Louis", "http://w/St%2E%20Louis?format=j1"},
      {"100%", "http://w/100%25?format=j1"},
      {"%2E%2E", "http://w/%252E%252E?format=j1"},
      {std::string(300, 'a'), "http://w/" + std::string(256, 'a') + "?format=j1"},
      // 255 bytes then a two-byte "é": cut before it rather than inside.
      {std::string(255, 'a') + "éé", "http://w/" + std::string(255, 'a') + "?format=j1"},
      {"New\tYork\r\n", "http://w/NewYork?format=j1"},
      {std::string("a\x01\x7f", 3), "http://w/a%01%7F?format=j1"},
      {"東京", "http://w/%E6%9D%B1%E4%BA%AC?format=j1"},
  };
  for (const auto& c : cases) EXPECT_EQ(weather_request_url("http://w", c.city), c.url) << c.city;
}

TEST(WeatherIcon, ExactCodeTable) {
  struct Case {
    std::string code;
    // A reference is enough: the icons are constants of the namespace and outlive the table.
    const std::string& icon;
  };
  // The whole code must match. "1130", "11" and " 113" all resemble the code for sun, but get the
  // rain icon like any unknown one.
  const Case cases[] = {
      {"113", kSun},      {"116", kSunCloud}, {"119", kSunCloud}, {"122", kSunCloud}, {"143", kFog},
      {"248", kFog},      {"260", kFog},      {"200", kRain},     {"1130", kRain},    {"11", kRain},
      {"", kRain},        {" 113", kRain},    {"389", kRain},
  };
  for (const auto& c : cases) EXPECT_EQ(weather_icon(c.code), c.icon) << "code '" << c.code << "'";
  // The exact code points: sun and fog carry U+FE0F, sun behind cloud does not.
  EXPECT_EQ(kSun, "\xE2\x98\x80\xEF\xB8\x8F");
  EXPECT_EQ(kSunCloud, "\xE2\x9B\x85");
  EXPECT_EQ(kFog, "\xF0\x9F\x8C\xAB\xEF\xB8\x8F");
  EXPECT_EQ(kRain, "\xF0\x9F\x8C\xA6\xEF\xB8\x8F");
}

TEST(WeatherReduction, PicksFourTextsWithFallbacks) {
  struct Case {
    std::string answer;
    Json expected;
  };
  auto report = [](std::string temp, std::string condition, std::string city, std::string icon) {
    return Json{{"temp", temp}, {"condition", condition}, {"city", city}, {"icon", icon}};
  };
  // A value counts only if it is text in the expected place: the number 5 for temp_C gives "--",
  // and only the first element of each list is looked at. An empty text is kept as it is, not
  // replaced. The icon has two fallbacks: with no usable weatherCode it is the sun, matching the
  // condition "Clear", while an unknown code such as "200" gives rain.
  const Case cases[] = {
      {fixture("weather-lyon.json"), report("14", "Partly cloudy", "Lyon", kSunCloud)},
      {fixture("weather-sao-paulo.json"), report("-2", "Névoa", "São Paulo", kFog)},
      {"{}", report("--", "Clear", "--", kSun)},
      {"[]", report("--", "Clear", "--", kSun)},
      {"null", report("--", "Clear", "--", kSun)},
      {R"("current_condition")", report("--", "Clear", "--", kSun)},
      {R"({"current_condition":[],"nearest_area":[{"areaName":[{"value":"Lyon"}]}]})", report("--", "Clear", "Lyon", kSun)},
      {R"({"current_condition":{"temp_C":"5"}})", report("--", "Clear", "--", kSun)},
      {R"({"current_condition":[5,{"temp_C":"5"}]})", report("--", "Clear", "--", kSun)},
      {R"({"current_condition":[{"temp_C":5,"weatherCode":113,"weatherDesc":"Sunny"}]})", report("--", "Clear", "--", kSun)},
      {R"({"current_condition":[{"weatherCode":"1130","weatherDesc":[]}]})", report("--", "Clear", "--", kRain)},
      {R"({"current_condition":[{"weatherCode":"200","weatherDesc":[{"value":null}]}]})", report("--", "Clear", "--", kRain)},
      {R"({"current_condition":[{"weatherCode":"122","weatherDesc":[{}]}]})", report("--", "Clear", "--", kSunCloud)},
      {R"({"nearest_area":[{"areaName":[{"value":7}]}]})", report("--", "Clear", "--", kSun)},
      {R"({"nearest_area":[{"areaName":{"value":"Lyon"}}]})", report("--", "Clear", "--", kSun)},
      {R"({"current_condition":[{"temp_C":"","weatherDesc":[{"value":""}]}],"nearest_area":[{"areaName":[{"value":""}]}]})",
       report("", "", "", kSun)},
  };
  for (const auto& c : cases) {
    Json got = reduce_weather(nlohmann::json::parse(c.answer));
    // Comparing the written text also fixes the order of the keys: temp, condition, city, icon.
    EXPECT_EQ(got.dump(), c.expected.dump()) << c.answer.substr(0, 100);
  }
}

// Proxy variables of the machine must not divert the loopback requests; each
// test sets the ones it wants.
class WeatherService : public ::testing::Test {
protected:
  // Both spellings are listed, as either may be set on the machine. The service's address is
  // cleared too, because one test expects the default.
  static constexpr const char* kVariables[] = {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy",
                                               "ALL_PROXY",  "no_proxy",   "NO_PROXY",    "PELLIX_WEATHER_URL"};
  // Each value is copied into saved_ before it is unset, since the pointer from getenv need not
  // stay valid afterwards.
  WeatherService() {
    for (const char* name : kVariables) {
      if (const char* value = std::getenv(name)) saved_[name] = value;
      ::unsetenv(name);
    }
  }
  // Everything is unset first, to remove what the test itself set. Variables that were absent
  // before are not in saved_ and so stay absent.
  ~WeatherService() override {
    for (const char* name : kVariables) ::unsetenv(name);
    for (const auto& [name, value] : saved_) ::setenv(name.c_str(), value.c_str(), 1);
  }

  // The default body limit, 2 * 1024 * 1024, is the 2097152 that the error for an endless body
  // quotes. Tests that depend on the time limit pass their own.
  static HttpClient client(std::chrono::milliseconds timeout = 3000ms, std::size_t max_body = 2 * 1024 * 1024) {
    HttpSettings settings;
    settings.timeout = timeout;
    settings.max_body_bytes = max_body;
    return HttpClient::create(settings).value();
  }

  // The error text, or "(success)".
  static std::string error_of(const Result<Json>& answer) { return answer ? "(success)" : answer.error(); }
  // The command's error is an object with a code and a message, where fetch_weather gives the text
  // alone, hence two versions.
  static std::string error_of(const Answer& answer) { return answer ? "(success)" : answer.error().message; }

  std::map<std::string, std::string> saved_;
};

// Constant after start-up, so server handlers can read it without a lock while the test does the
// same.
const std::string kLyon = fixture("weather-lyon.json");

void answer_lyon(ServerConnection& c, const HttpRequest&) { c.send(http_response(200, "OK", kLyon)); }

TEST_F(WeatherService, RequestCarriesPathQueryAndUserAgent) {
  LoopbackServer server(answer_lyon);
  auto answer = fetch_weather(client(), server.url(), "  Zürich ");
  ASSERT_TRUE(answer) << answer.error();
  // Lyon, though Zürich was asked for: the city shown comes from the service's answer.
  EXPECT_EQ(answer->dump(), Json({{"temp", "14"}, {"condition", "Partly cloudy"}, {"city", "Lyon"}, {"icon", kSunCloud}}).dump());
  auto requests = server.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "GET");
  EXPECT_EQ(requests[0].target, "/Z%C3%BCrich?format=j1");
  EXPECT_EQ(requests[0].headers["user-agent"], "PellixToolbar/1.0.0");
  EXPECT_EQ(requests[0].headers["accept"], "*/*");
  // The helper above sets its own limit, so the default has to be read from a client created
  // without settings.
  EXPECT_EQ(HttpClient::create().value().settings().timeout, 12000ms) << "the default limit";
}

TEST_F(WeatherService, DotsAndPercentsReachTheServiceAsTheCity) {
  LoopbackServer server(answer_lyon);
  // Under the base path /v1 a city sent as bare dots would be resolved as a path step, and the
  // request would leave /v1.
  for (const char* city : {"..", ".", "%2e%2e"}) ASSERT_TRUE(fetch_weather(client(), server.url() + "/v1", city));
  auto requests = server.requests();
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[0].target, "/v1/%2E%2E?format=j1");
  EXPECT_EQ(requests[1].target, "/v1/%2E?format=j1");
  EXPECT_EQ(requests[2].target, "/v1/%252e%252e?format=j1");
}

TEST_F(WeatherService, ErrorFormsByWhereTheExchangeFailed) {
  struct Case {
    std::string name;
    LoopbackServer::Handler handler;
    std::string expected_prefix;
    std::string expected_exact; // empty: only the prefix is checked
  };
  // No Content-Length is announced, so the body has no end but the closing of the connection. The
  // loop stops when the client hangs up and send fails, or when the server is stopping; a client
  // that read to the end would only stop at its limits.
  auto endless = [](int status, std::string reason) {
    return [status, reason](ServerConnection& c, const HttpRequest&) {
      c.send("HTTP/1.1 " + std::to_string(status) + " " + reason + "\r\nContent-Type: text/plain\r\n\r\n");
      std::string chunk(64 * 1024, 'x');
      while (!c.stopping() && c.send(chunk)) {
      }
      c.close();
    };
  };
  // The phrase after the status is the standard one for the code, not the server's: "Busy" is
  // reported as Service Unavailable, and 599, which has no standard phrase, stands alone without
  // "Odd". A status error is decided before the body, so the endless 503 does not become a size
  // error.
  const Case cases[] = {
      {"503 with an endless body", endless(503, "Busy"), "http ", "http 503 Service Unavailable"},
      {"404", [](ServerConnection& c, const HttpRequest&) { c.send(http_response(404, "Nope", "{}")); }, "http ",
       "http 404 Not Found"},
      {"status without a standard phrase", [](ServerConnection& c, const HttpRequest&) { c.send(http_response(599, "Odd", "")); },
       "http ", "http 599"},
      {"304 is final", [](ServerConnection& c, const HttpRequest&) { c.send(http_response(304, "Not Modified", "")); }, "http ",
       "http 304 Not Modified"},
      {"HTML page", [](ServerConnection& c, const HttpRequest&) {
         c.send(http_response(200, "OK", "<!doctype html><title>x</title>", "Content-Type: text/html\r\n"));
       }, "json: ", ""},
      {"empty body", [](ServerConnection& c, const HttpRequest&) { c.send(http_response(200, "OK", "")); }, "json: ", ""},
      {"truncated JSON", [](ServerConnection& c, const HttpRequest&) { c.send(http_response(200, "OK", kLyon.substr(0, 200))); },
       "json: ", ""},
      {"binary body", [](ServerConnection& c, const HttpRequest&) {
         // The length is given because the bytes include a zero, where a plain literal would end.
         c.send(http_response(200, "OK", std::string("\xff\xfe\x00\x80\xc3(", 6)));
       }, "json: ", ""},
      {"endless 200 body", endless(200, "OK"), "réseau: ", "réseau: response body larger than 2097152 bytes"},
      {"deeply nested JSON", [](ServerConnection& c, const HttpRequest&) {
         // Far beyond the limit on nesting: the depth must be refused before a recursive reader
         // runs out of stack.
         c.send(http_response(200, "OK", std::string(200000, '[') + std::string(200000, ']')));
       }, "json: ", "json: nesting deeper than 128 levels"},
      {"body shorter than announced", [](ServerConnection& c, const HttpRequest&) {
         // 5000 bytes announced, 5 sent. The text is broken JSON as well, but the cut exchange is
         // what must be reported.
         c.send("HTTP/1.1 200 OK\r\nContent-Length: 5000\r\n\r\n{\"a\":");
         c.close();
       }, "réseau: ", ""},
      {"nothing at all", [](ServerConnection& c, const HttpRequest&) { c.close(); }, "réseau: ", ""},
      {"garbage instead of a head", [](ServerConnection& c, const HttpRequest&) {
         c.send(std::string("\x16\x03\x01\x02\x00\x01\x00\x01\xfc\x03\x03garbage\r\n\r\n", 22));
         c.close();
       }, "réseau: ", ""},
      {"redirect loop", [](ServerConnection& c, const HttpRequest& r) {
         // Each answer adds an x to the path, so no address comes twice: the client has to limit
         // the number of redirects, not look for a repeated one.
         c.send(http_response(302, "Found", "", "Location: " + r.target + "x\r\n"));
       }, "réseau: ", ""},
  };
  for (const auto& c : cases) {
    LoopbackServer server(c.handler);
    auto answer = fetch_weather(client(), server.url(), "Lyon");
    std::string error = error_of(answer);
    EXPECT_TRUE(error.starts_with(c.expected_prefix)) << c.name << ": " << error;
    if (!c.expected_exact.empty()) {
      EXPECT_EQ(error, c.expected_exact) << c.name;
    }
    // dump() throws on text that is not UTF-8, so this fails if an error message quotes raw bytes
    // of the answer, as it might for the binary body.
    EXPECT_NO_THROW((void)Json(error).dump()) << c.name << ": the text must be valid UTF-8";
  }
}

TEST_F(WeatherService, NestingIsBoundedWhereTheBridgeBoundsIt) {
  auto nested = [](int levels) { return std::string(levels, '[') + std::string(levels, ']'); };
  // The last depth accepted and the first refused.
  for (int levels : {kMaxJsonDepth, kMaxJsonDepth + 1}) {
    SCOPED_TRACE(levels);
    std::string body = nested(levels);
    LoopbackServer server([body](ServerConnection& c, const HttpRequest&) { c.send(http_response(200, "OK", body)); });
    auto answer = fetch_weather(client(), server.url(), "Lyon");
    if (levels <= kMaxJsonDepth) {
      ASSERT_TRUE(answer) << answer.error();
      // Nested lists are valid JSON without any of the expected fields, so the report is made of
      // fallbacks.
      EXPECT_EQ((*answer)["city"], "--");
    } else {
      EXPECT_EQ(error_of(answer), "json: nesting deeper than 128 levels");
    }
  }
}

TEST_F(WeatherService, RedirectsAreFollowed) {
  LoopbackServer server([](ServerConnection& c, const HttpRequest& r) {
    // The new address starts with /moved, not /Lyon, so the second request gets the report and the
    // redirect happens once.
    if (r.target.starts_with("/Lyon"))
      c.send(http_response(301, "Moved Permanently", "", "Location: /moved/Lyon?format=j1\r\n"));
    else
      answer_lyon(c, r);
  });
  auto answer = fetch_weather(client(), server.url(), "Lyon");
  ASSERT_TRUE(answer) << answer.error();
  auto requests = server.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[1].target, "/moved/Lyon?format=j1");
}

TEST_F(WeatherService, TimeLimitCoversHeadAndBody) {
  LoopbackServer slow_head([](ServerConnection& c, const HttpRequest&) {
    c.pause(5s);
    // The empty request is enough, as answer_lyon does not read it.
    answer_lyon(c, {});
  });
  LoopbackServer slow_body([](ServerConnection& c, const HttpRequest&) {
    // The full size is announced but only 100 bytes come before the pause, so the limit must still
    // be running after the head has arrived.
    c.send("HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(kLyon.size()) + "\r\n\r\n" + kLyon.substr(0, 100));
    c.pause(5s);
    c.send(kLyon.substr(100));
  });
  // One client for all three requests, to show that a timeout does not leave it unusable.
  HttpClient shared = client(300ms);
  std::string head_error = error_of(fetch_weather(shared, slow_head.url(), "Lyon"));
  EXPECT_TRUE(head_error.starts_with("réseau: ")) << head_error;
  EXPECT_NE(head_error.find("timed out"), std::string::npos) << head_error;
  std::string body_error = error_of(fetch_weather(shared, slow_body.url(), "Lyon"));
  EXPECT_TRUE(body_error.starts_with("réseau: ")) << body_error;
  EXPECT_NE(body_error.find("timed out"), std::string::npos) << body_error;

  // The same client serves the next request normally.
  LoopbackServer quick(answer_lyon);
  EXPECT_TRUE(fetch_weather(shared, quick.url(), "Lyon"));
}

TEST_F(WeatherService, ConnectionRefusedIsANetworkError) {
  int port;
  {
    // Ends with the block, which leaves a port number that was valid a moment ago and that no
    // server listens on.
    LoopbackServer closed(answer_lyon);
    port = closed.port();
  }
  std::string error = error_of(fetch_weather(client(), "http://127.0.0.1:" + std::to_string(port), "Lyon"));
  EXPECT_TRUE(error.starts_with("réseau: ")) << error;
}

TEST_F(WeatherService, CopiesOfTheClientShareConnections) {
  LoopbackServer server(answer_lyon);
  HttpClient shared = client();
  for (int i = 0; i < 3; ++i) {
    // The copy is destroyed on each turn, so the open connection can only survive in what the
    // copies share.
    HttpClient copy = shared;
    ASSERT_TRUE(fetch_weather(copy, server.url(), "Lyon"));
  }
  EXPECT_EQ(server.requests().size(), 3u);
  EXPECT_EQ(server.connections(), 1) << "later requests reuse the first connection";
}

TEST_F(WeatherService, ParallelRequestsDoNotWaitForEachOther) {
  // The server answers neither request before it has received both: a client
  // that serialised its requests would time out here.
  std::mutex mutex;
  // Declared before the server, as its handlers use the mutex, the condition and the counter until
  // it is destroyed.
  std::condition_variable both;
  int arrived = 0;
  LoopbackServer server([&](ServerConnection& c, const HttpRequest& r) {
    std::unique_lock lock(mutex);
    ++arrived;
    both.notify_all();
    // Waiting releases the mutex, so the second handler can enter, raise arrived to 2 and wake the
    // first. The 5 s exceed the client's 4 s, so serialised requests fail by the client's own
    // timeout.
    bool ready = both.wait_for(lock, 5s, [&] { return arrived >= 2; });
    // Released before answering, so that one reply does not hold up the other.
    lock.unlock();
    if (ready) answer_lyon(c, r);
    else c.close();
  });
  HttpClient shared = client(4000ms);
  // launch::async is needed: with the default policy the call could be deferred until get(), and
  // the two would run one after the other.
  auto first = std::async(std::launch::async, [&] { return fetch_weather(shared, server.url(), "Lyon"); });
  auto second = std::async(std::launch::async, [&] { return fetch_weather(shared, server.url(), "Paris"); });
  auto a = first.get();
  auto b = second.get();
  EXPECT_TRUE(a) << error_of(a);
  EXPECT_TRUE(b) << error_of(b);
  // Both requests are open at once, so neither can reuse the other's connection.
  EXPECT_EQ(server.connections(), 2);
}

TEST_F(WeatherService, ProxiesFromTheEnvironment) {
  // Answers plain requests in the service's place, so weather.test never has to be resolved.
  // Tunnels are refused, which is enough to see that one was asked for.
  LoopbackServer proxy([](ServerConnection& c, const HttpRequest& r) {
    if (r.method == "CONNECT")
      c.send(http_response(403, "Forbidden", ""));
    else
      answer_lyon(c, r);
  });
  const std::string proxy_url = proxy.url();

  // ALL_PROXY for a plain-HTTP service: the proxy gets the absolute address.
  ::setenv("ALL_PROXY", proxy_url.c_str(), 1);
  auto through_all = fetch_weather(client(), "http://weather.test", "New York");
  ASSERT_TRUE(through_all) << through_all.error();
  ASSERT_EQ(proxy.requests().size(), 1u);
  EXPECT_EQ(proxy.requests()[0].target, "http://weather.test/New%20York?format=j1");
  EXPECT_EQ(proxy.requests()[0].headers["user-agent"], "PellixToolbar/1.0.0");
  ::unsetenv("ALL_PROXY");

  // HTTPS_PROXY for the HTTPS service: a tunnel is asked for.
  ::setenv("HTTPS_PROXY", proxy_url.c_str(), 1);
  std::string tunnel_error = error_of(fetch_weather(client(), "https://weather.test", "Lyon"));
  // The 403 comes from the proxy, not from the weather service, so it counts as a network error
  // and not as "http 403".
  EXPECT_TRUE(tunnel_error.starts_with("réseau: ")) << tunnel_error;
  ASSERT_EQ(proxy.requests().size(), 2u);
  EXPECT_EQ(proxy.requests()[1].method, "CONNECT");
  EXPECT_EQ(proxy.requests()[1].target, "weather.test:443");
  ::unsetenv("HTTPS_PROXY");

  // HTTP_PROXY in upper case for a plain-HTTP service.
  ::setenv("HTTP_PROXY", proxy_url.c_str(), 1);
  // The upper-case name needs its own check, as some HTTP libraries read only http_proxy in lower
  // case for plain HTTP.
  EXPECT_TRUE(fetch_weather(client(), "http://weather.test", "Lyon"));
  ASSERT_EQ(proxy.requests().size(), 3u);
  EXPECT_EQ(proxy.requests()[2].target, "http://weather.test/Lyon?format=j1");

  // NO_PROXY sends matching hosts directly, past every proxy variable.
  LoopbackServer direct(answer_lyon);
  ::setenv("ALL_PROXY", proxy_url.c_str(), 1);
  ::setenv("NO_PROXY", "127.0.0.1", 1);
  // HTTP_PROXY is still set from the step before, so NO_PROXY has to win over it as well as over
  // ALL_PROXY.
  EXPECT_TRUE(fetch_weather(client(), direct.url(), "Lyon"));
  EXPECT_EQ(direct.requests().size(), 1u);
  // Still the three requests from before: the proxy saw nothing of this one.
  EXPECT_EQ(proxy.requests().size(), 3u);
}

TEST_F(WeatherService, CommandRunsAsATaskAgainstTheConfiguredService) {
  // The variable set next gets a trailing slash; the target checked below shows that it does not
  // double the one before the city.
  LoopbackServer server(answer_lyon);
  ::setenv("PELLIX_WEATHER_URL", (server.url() + "/").c_str(), 1);
  Dispatcher d;
  register_weather_commands(d, client());
  FakeApp app;
  auto call = [&](const Json& args) {
    std::optional<Answer> answer;
    d.dispatch("get_weather", args, Context{app, nullptr}, [&](Answer r) { answer = std::move(r); });
    // value() throws if no answer came, so this relies on the fake app running the task before
    // dispatch returns.
    return answer.value();
  };
  auto answer = call({{"city", " São Paulo "}});
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ((*answer)["city"], "Lyon") << "the place the service resolved, not the argument";
  EXPECT_EQ(app.tasks_.runs, 1);
  EXPECT_EQ(server.requests().at(0).target, "/S%C3%A3o%20Paulo?format=j1");
  // Missing, of the wrong type and null: each is refused with a message naming the argument and
  // the command.
  for (const Json& args : {Json::object(), Json{{"city", 3}}, Json{{"city", nullptr}}}) {
    std::string error = error_of(call(args));
    EXPECT_NE(error.find("city"), std::string::npos) << error;
    EXPECT_NE(error.find("get_weather"), std::string::npos) << error;
  }
  // Only the first call reached the server: a bad argument is refused before any request is made.
  EXPECT_EQ(server.requests().size(), 1u);
}

TEST_F(WeatherService, BaseAddressSetting) {
  EXPECT_EQ(weather_base_url(), "https://wttr.in");
  ::setenv("PELLIX_WEATHER_URL", "", 1);
  // An empty variable counts as unset.
  EXPECT_EQ(weather_base_url(), "https://wttr.in");
  ::setenv("PELLIX_WEATHER_URL", "http://127.0.0.1:8080//", 1);
  // All trailing slashes go, not just one, since the request URL adds its own before the city.
  EXPECT_EQ(weather_base_url(), "http://127.0.0.1:8080");
}

} // namespace
