// The bar window is reshaped by the page through these commands: the bar
// layout, the two panel layouts, and the position the user left the bar at.
#include "commands/placement.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "commands/commands.h"
#include "core/stored_file.h"
#include "services/text.h"

namespace pellix::placement {

namespace {

Result<std::string> position_file(App& app) {
  auto dir = app.config_dir();
  if (!dir) return fail(dir.error());
  return (std::filesystem::path(*dir) / kBarPositionFile).string();
}

} // namespace

Rect monitor_bounds(const std::optional<Monitor>& monitor) {
  if (!monitor) return kBoundsWithoutMonitor;
  // A broken scale factor must not turn every coordinate into infinity.
  double scale = std::isfinite(monitor->scale) && monitor->scale > 0 ? monitor->scale : 1.0;
  const Rect& area = monitor->area;
  return Rect{area.x / scale, area.y / scale, area.width / scale, area.height / scale};
}

namespace {

// The highest top edge and the rightmost left edge that keep a bar of the
// monitor's width (less the side room) on the monitor.
double lowest_top(const Rect& m, double bar_height) { return std::max(m.y + m.height - bar_height, m.y); }
double rightmost_left(const Rect& m) { return std::max(m.x + m.width - (m.width - kBarSideRoom), m.x); }

} // namespace

// NaN has no place on a monitor: it goes to the low edge.
double clamp_number(double value, double low, double high) {
  return std::isnan(value) ? low : std::clamp(value, low, high);
}

Point keep_on_monitor(Point stored, const Rect& m, double bar_height) {
  return {clamp_number(stored.x, m.x, rightmost_left(m)), clamp_number(stored.y, m.y, lowest_top(m, bar_height))};
}

Point keep_on_desktop(Point at, double width, const std::vector<Monitor>& monitors, const Rect& home,
                      double bar_height) {
  if (monitors.empty()) return keep_on_monitor(at, home, bar_height);
  Rect box = monitor_bounds(monitors.front());
  for (const auto& monitor : monitors) {
    Rect m = monitor_bounds(monitor);
    double right = std::max(box.x + box.width, m.x + m.width), bottom = std::max(box.y + box.height, m.y + m.height);
    box.x = std::min(box.x, m.x);
    box.y = std::min(box.y, m.y);
    box.width = right - box.x;
    box.height = bottom - box.y;
  }
  Point p{clamp_number(at.x, box.x, std::max(box.x, box.x + box.width - width)),
          clamp_number(at.y, box.y, std::max(box.y, box.y + box.height - bar_height))};
  for (const auto& monitor : monitors) {
    Rect m = monitor_bounds(monitor);
    bool across = p.x < m.x + m.width && p.x + width > m.x;
    if (across && p.y >= m.y && p.y + bar_height <= m.y + m.height) return p;
  }
  return keep_on_monitor(at, home, bar_height);
}

namespace {

// One axis of edge snapping: the nearer edge within the snap distance (the
// low one on a tie), else the position kept inside.
double snap_to_edge(double stored, double low, double high, double inside) {
  double d_low = std::abs(stored - low);
  double d_high = std::abs(stored - high);
  if (d_low <= kSnapDistance && d_low <= d_high) return low;
  if (d_high <= kSnapDistance) return high;
  return inside;
}

} // namespace

Point align_to_edges(Point stored, const Rect& m, double bar_height) {
  Point inside = keep_on_monitor(stored, m, bar_height);
  return {snap_to_edge(stored.x, m.x, rightmost_left(m), inside.x),
          snap_to_edge(stored.y, m.y, lowest_top(m, bar_height), inside.y)};
}

Rect bar_layout(const Rect& monitor, Point stored, double bar_height) {
  Point at = align_to_edges(stored, monitor, bar_height);
  return {at.x, at.y, monitor.width - kBarSideRoom, bar_height};
}

Rect panel_layout(const Rect& m, Panel panel, double text_scale) {
  // Larger text needs a larger panel for the same lines; the monitor still bounds it.
  double max_width = (panel == Panel::Picker ? 560 : 720) * text_scale;
  double max_height = (panel == Panel::Picker ? 640 : 840) * text_scale;
  double width = std::max(320.0, std::min(m.width - 16, max_width));
  double height = std::max(320.0, std::min(m.height - 24, max_height));
  return {m.x + (m.width - width) * 0.5, m.y + (m.height - height) * 0.5, width, height};
}

Status reshape(Window& window, const Rect& rect) {
  if (auto s = window.set_resizable(true); !s) return s;
  if (auto s = window.set_size(rect.width, rect.height); !s) return s;
  if (auto s = window.set_position(rect.x, rect.y); !s) return s;
  return window.set_resizable(false);
}

Point parse_bar_position(std::string_view content) {
  Point position;
  int count = 0;
  for (std::string_view piece : split_unicode_space(content)) {
    auto value = parse_finite_decimal(piece);
    if (!value) continue;
    if (++count > 2) return Point{};
    (count == 1 ? position.x : position.y) = *value;
  }
  return count == 2 ? position : Point{};
}

std::string format_bar_position(Point position) {
  return format_plain_decimal(position.x) + " " + format_plain_decimal(position.y);
}

Point read_bar_position(App& app) {
  auto path = position_file(app);
  if (!path) return Point{};
  auto content = read_regular_file(*path, kMaxBarPositionBytes);
  if (!content || !is_valid_utf8(*content)) return Point{};
  return parse_bar_position(*content);
}

Status write_bar_position(App& app, Point position) {
  auto path = position_file(app);
  if (!path) return fail("config dir: " + path.error());
  return replace_file(*path, format_bar_position(position));
}

} // namespace pellix::placement

namespace pellix {

namespace {

using namespace placement;

// The window that asked, and the monitor it is on (none when on none).
struct Caller {
  Window* window;
  std::optional<Monitor> monitor;
};

std::expected<Caller, Failure> calling_window(Context& ctx) {
  if (ctx.caller == nullptr) return fail(ErrorCode::NoWindow, "fenêtre introuvable");
  auto monitor = ctx.caller->current_monitor();
  if (!monitor) return fail(ErrorCode::WindowSystem, monitor.error());
  return Caller{ctx.caller, *monitor};
}

// A reshaped window, or the window system's refusal.
Answer done(Status status) {
  if (!status) return fail(ErrorCode::WindowSystem, status.error());
  return Json(nullptr);
}

Answer set_ui_mode(Context& ctx, const Args& args, double scale) {
  auto caller = calling_window(ctx);
  if (!caller) return std::unexpected(caller.error());
  Window& window = *caller->window;
  const std::optional<Monitor>& monitor = caller->monitor;
  Rect bounds = monitor_bounds(monitor);
  const std::string& mode = args.str("mode");
  Rect rect;
  bool panel = mode != "bar";
  if (mode == "bar") {
    Point stored = read_bar_position(ctx.app);
    // The bar goes back to the monitor it was left on while that one is
    // plugged in, and onto the current one otherwise.
    if (auto home = window.monitor_at(stored.x, stored.y); home && *home) bounds = monitor_bounds(*home);
    rect = bar_layout(bounds, stored, kBarHeight * scale);
  } else if (mode == "picker") {
    rect = panel_layout(bounds, Panel::Picker, scale);
  } else if (mode == "settings") {
    rect = panel_layout(bounds, Panel::Settings, scale);
  } else {
    return fail(ErrorCode::UnknownMode, "mode inconnu");
  }
  // A panel is shown above everything; the bar keeps its own stacking.
  if (panel) (void)window.set_raised(true);
  auto reshaped = reshape(window, rect);
  if (!panel) (void)window.set_raised(false);
  return done(reshaped);
}

// The page gives back the place it saved before a panel or a drag; it is
// kept on the desktop (a bar may lie across two monitors): X11 would wrap a
// far coordinate at 16 bits and put the bar somewhere unrelated.
Answer restore_bar(Context& ctx, const Args& args, double scale) {
  double bar_height = kBarHeight * scale;
  auto caller = calling_window(ctx);
  if (!caller) return std::unexpected(caller.error());
  Window& window = *caller->window;
  const std::optional<Monitor>& monitor = caller->monitor;
  Point at{args.num("x"), args.num("y")};
  Status reshaped;
  if (monitor) {
    auto monitors = window.all_monitors();
    if (!monitors) return fail(ErrorCode::WindowSystem, monitors.error());
    Rect home = monitor_bounds(monitor);
    double width = home.width - kBarSideRoom;
    at = keep_on_desktop(at, width, *monitors, home, bar_height);
    reshaped = reshape(window, {at.x, at.y, width, bar_height});
  } else {
    // On no monitor: at least inside the coordinates X11 can hold.
    at = {clamp_number(at.x, kMinWindowCoordinate, kMaxWindowCoordinate),
          clamp_number(at.y, kMinWindowCoordinate, kMaxWindowCoordinate)};
    reshaped = reshape(window, {at.x, at.y, kBarWidthWithoutMonitor, bar_height});
  }
  (void)window.set_raised(false);
  return done(reshaped);
}

// Lets the page make the bar's window taller while its history list is
// open, and give the height back afterwards, without moving the bar: the
// window grows downwards from the bar's top edge, or upwards from its bottom
// edge when `up` is set (a bar near the bottom of the screen). The page
// sends the same `up` for the whole time the list is open, so the bar's
// place follows from the window's current shape alone. The page speaks in
// its own pixels, which the desktop's text scaling enlarges.
Answer set_bar_height(Context& ctx, const Args& args, double text_scale) {
  double bar_height = kBarHeight * text_scale;
  auto caller = calling_window(ctx);
  if (!caller) return std::unexpected(caller.error());
  Window& window = *caller->window;
  const std::optional<Monitor>& monitor = caller->monitor;
  Rect bounds = monitor_bounds(monitor);
  auto physical = window.outer_position();
  if (!physical) return fail(ErrorCode::WindowSystem, physical.error());
  auto scale = window.scale_factor();
  if (!scale) return fail(ErrorCode::WindowSystem, scale.error());
  auto size = window.inner_size();
  if (!size) return fail(ErrorCode::WindowSystem, size.error());
  double factor = std::isfinite(*scale) && *scale > 0 ? *scale : 1.0;
  double width = monitor ? bounds.width - kBarSideRoom : kBarWidthWithoutMonitor;
  // max after min, so that a monitor lower than the bar still gets the bar height.
  double height = std::max(bar_height, std::min(args.num("height") * text_scale, bounds.height));
  bool up = args.flag("up");
  double x = physical->x / factor;
  double bar_top = physical->y / factor + (up ? std::max(0.0, size->second - bar_height) : 0.0);
  double y = up ? bar_top - (height - bar_height) : bar_top;
  return done(reshape(window, {x, y, width, height}));
}

Answer get_bar_position(Context& ctx, const Args&) {
  Point position = read_bar_position(ctx.app);
  return Json{{"x", position.x}, {"y", position.y}};
}

Answer set_bar_position(Context& ctx, const Args& args) {
  if (auto written = write_bar_position(ctx.app, {args.num("x"), args.num("y")}); !written)
    return fail(ErrorCode::Io, written.error());
  return Json(nullptr);
}

// The end of a drag: the caller's window is where the user left it, so the
// host reads that place itself and stores the bar's top, `offset` page
// pixels below the window's while a list hangs above the bar. One call, and
// no round trip of the position through the page.
Answer store_bar_position(Context& ctx, const Args& args, double text_scale) {
  if (ctx.caller == nullptr) return fail(ErrorCode::NoWindow, "fenêtre introuvable");
  double offset = args.num("offset");
  if (!std::isfinite(offset) || offset < 0) return fail(ErrorCode::BadArgument, "store_bar_position: décalage invalide");
  auto at = logical_position(*ctx.caller);
  if (!at) return fail(ErrorCode::WindowSystem, at.error());
  Point bar{at->first, at->second + offset * text_scale};
  if (auto written = write_bar_position(ctx.app, bar); !written) return fail(ErrorCode::Io, written.error());
  return Json{{"x", bar.x}, {"y", bar.y}};
}

} // namespace

void register_placement_commands(Dispatcher& d, std::function<double()> text_scale) {
  // The bar's page is drawn larger with the desktop's text, and its window
  // grows with it.
  auto scaled = [text_scale](Answer (*body)(Context&, const Args&, double)) {
    return [text_scale, body](Context& ctx, const Args& args) {
      return body(ctx, args, clamp_text_scale(text_scale ? text_scale() : 1.0));
    };
  };
  d.add({"set_ui_mode", {{"mode", ArgType::String}}, scaled(set_ui_mode), {}});
  d.add({"restore_bar", {{"x", ArgType::Number}, {"y", ArgType::Number}}, scaled(restore_bar), {}});
  d.add({"set_bar_height", {{"height", ArgType::Number}, {"up", ArgType::Boolean}}, scaled(set_bar_height), {}});
  d.add({"get_bar_position", {}, get_bar_position, {}});
  d.add({"set_bar_position", {{"x", ArgType::Number}, {"y", ArgType::Number}}, set_bar_position, {}});
  d.add({"store_bar_position", {{"offset", ArgType::Number}}, scaled(store_bar_position), {}});
}

} // namespace pellix
