// The window.* group: what a page asks of its own window while the user
// drags the bar. The rest of a window (its size, showing, hiding, focus) is
// the host's to decide through the bar's commands, never the page's.
#include <algorithm>
#include <cmath>
#include <tuple>

#include "commands/commands.h"

namespace pellix {

// The far limits keep the whole window inside the area: with x 0, width 1920 and a window 800
// wide, x stays within 0 to 1120. A window larger than the area would put the far limit before the
// near one, which std::clamp does not allow, so std::max raises it and the window sits at the left
// or top edge.
std::pair<double, double> keep_in_area(double x, double y, std::pair<int, int> size, const Rect& area) {
  double right = std::max(area.x, area.x + area.width - size.first);
  double bottom = std::max(area.y, area.y + area.height - size.second);
  return {std::clamp(x, area.x, right), std::clamp(y, area.y, bottom)};
}

// Dividing by the scale turns physical pixels into logical ones: 300 at scale 2 gives 150.
Result<std::pair<double, double>> logical_position(Window& window) {
  auto physical = window.outer_position();
  if (!physical) return fail(physical.error());
  auto scale = window.scale_factor();
  if (!scale) return fail(scale.error());
  // Checked before the division, which a zero scale would turn into infinity or NaN.
  if (!std::isfinite(*scale) || *scale <= 0) return fail("position illisible");
  return std::make_pair(physical->x / *scale, physical->y / *scale);
}

namespace {

Answer position(Context& ctx, const Args&) {
  if (ctx.caller == nullptr) return fail(ErrorCode::NoWindow, "fenêtre introuvable");
  auto at = logical_position(*ctx.caller);
  if (!at) return fail(ErrorCode::WindowSystem, at.error());
  return Json{{"x", at->first}, {"y", at->second}};
}

Answer set_position(Context& ctx, const Args& args) {
  if (ctx.caller == nullptr) return fail(ErrorCode::NoWindow, "fenêtre introuvable");
  double x = args.num("x"), y = args.num("y");
  // This has to come before the clamping, since NaN compares false with both limits and would pass
  // through std::clamp unchanged.
  if (!std::isfinite(x) || !std::isfinite(y)) return fail(ErrorCode::BadArgument, "window.set_position: position non finie");
  // When no desktop area is known, the position is passed on as asked. The reply is null either
  // way, so a page learns of a clamped position only by asking window.position.
  if (auto area = ctx.caller->desktop_area()) std::tie(x, y) = keep_in_area(x, y, ctx.caller->view_size(), *area);
  if (auto moved = ctx.caller->set_position(x, y); !moved) return fail(ErrorCode::WindowSystem, moved.error());
  return Json(nullptr);
}

Answer global_pointer(Context& ctx, const Args&) {
  if (ctx.caller == nullptr) return fail(ErrorCode::NoWindow, "fenêtre introuvable");
  return Json(ctx.caller->global_pointer());
}

} // namespace

void register_window_operations(Dispatcher& d) {
  d.add({"window.position", {}, position, {}});
  d.add({"window.set_position", {{"x", ArgType::Number}, {"y", ArgType::Number}}, set_position, {}});
  d.add({"window.global_pointer", {}, global_pointer, {}});
}

} // namespace pellix
