// Start at login through the desktop's autostart entries, and what the
// settings panel shows of the program.
#include "commands/commands.h"
#include "core/product.h"

namespace pellix {

namespace {

Answer get_config(Context&, const Args&) {
  return Json{{"product", kPackageName}, {"version", kProductVersion}};
}

} // namespace

void register_info_commands(Dispatcher& d, AutostartFiles autostart) {
  d.add({"set_autostart", {{"enabled", ArgType::Boolean}},
         [autostart](Context&, const Args& args) -> Answer {
           if (auto written = autostart.set_enabled(args.flag("enabled")); !written) return fail(ErrorCode::Io, written.error());
           return Json(nullptr);
         },
         {}});
  d.add({"get_autostart", {},
         [autostart](Context&, const Args&) -> Answer {
           auto on = autostart.enabled();
           if (!on) return fail(ErrorCode::Io, on.error());
           return Json(*on);
         },
         {}});
  d.add({"get_config", {}, get_config, {}});
}

} // namespace pellix
