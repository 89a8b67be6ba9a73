// The weather chip's report for a city, from the console-weather service.
#include "commands/commands.h"
#include "services/weather.h"

namespace pellix {

void register_weather_commands(Dispatcher& d, HttpClient client) {
  // Copies of the client share one connection pool and may run at once.
  d.add({"get_weather", {{"city", ArgType::String}}, {},
         [client = std::move(client), base = weather_base_url()](const Args& args) -> Answer {
           // The service unreachable, its answer refused or unreadable: the network's fault.
           auto report = fetch_weather(client, base, args.str("city"));
           if (!report) return fail(ErrorCode::Network, report.error());
           return std::move(*report);
         }});
}

} // namespace pellix
