// Start at login is kept by the page itself on this platform: the host
// accepts the wish and reports it off.
#include "commands/commands.h"
#include "core/product.h"

namespace pellix {

namespace {

Result<Json> set_autostart(Context&, const Args&) { return Json(nullptr); }

Result<Json> get_autostart(Context&, const Args&) { return Json(false); }

Result<Json> get_config(Context&, const Args&) {
  return Json{{"product", kPackageName}, {"version", kProductVersion}};
}

} // namespace

void register_info_commands(Dispatcher& d) {
  d.add({"set_autostart", {{"enabled", ArgType::Boolean}}, set_autostart, {}});
  d.add({"get_autostart", {}, get_autostart, {}});
  d.add({"get_config", {}, get_config, {}});
}

} // namespace pellix
