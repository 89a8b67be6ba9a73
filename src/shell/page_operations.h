// The shell's own operations that our pages call besides "invoke" (the
// window's position and scale for dragging, a few queries, the opener): one
// table, decoded like commands. The permission set is this table, so what a
// page may call and what is implemented never differ. Free of GTK so that
// it is tested without a display.
#pragma once

#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "core/args.h"
#include "core/platform.h"
#include "shell/app_config.h"

namespace pellix::shell {

// A window as page operations see it: what command bodies see, plus what
// only the shell knows of it.
class PageWindow : public Window {
public:
  virtual bool is_visible() const = 0;
  // The web view's allocated size, in logical pixels.
  virtual std::pair<int, int> view_size() const = 0;
  // Whether the page's pointer events carry screen positions: not on a
  // native Wayland desktop, where a window sees only its own coordinates.
  virtual bool global_pointer() const = 0;
  // The smallest rectangle holding every monitor; nothing when unknown.
  virtual std::optional<Rect> desktop_area() const = 0;
};

// Where a window of `size` asked to go at `x`, `y` is put: inside `area`
// as far as it fits (X11 would wrap a far coordinate at 16 bits).
std::pair<double, double> keep_in_area(double x, double y, std::pair<int, int> size, const Rect& area);

struct PageContext {
  App& app;
  const AppConfig& config;
  PageWindow& target;
};

struct PageOperation {
  std::string_view name;
  std::vector<ArgSpec> args;
  Result<Json> (*run)(PageContext&, const Args&);
};

// The operation that carries the host's commands.
inline constexpr std::string_view kInvoke = "invoke";

std::span<const PageOperation> page_operations();

// True for "invoke" and the operations of the table; everything else
// (resizing, showing, hiding or focusing a window, creating windows or
// views...) is refused.
bool page_may(std::string_view operation);

// Runs one operation of the table on the caller's window, or on another
// window of ours named by the message's "label".
Result<Json> run_page_operation(std::string_view name, const Json& message, App& app, const AppConfig& config,
                                PageWindow& caller);

} // namespace pellix::shell
