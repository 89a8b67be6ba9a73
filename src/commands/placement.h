// Geometry of the bar and of the two panel layouts, and the stored bar
// position. Everything here is in logical pixels.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/platform.h"

namespace pellix::placement {

inline constexpr double kBarHeight = 64;
inline constexpr double kBarSideRoom = 60;
inline constexpr double kBarWidthWithoutMonitor = 1340;
inline constexpr double kSnapDistance = 30;
inline constexpr const char* kBarPositionFile = "bar_pos.txt";
// A longer file is not a position; reading stops there.
inline constexpr long kMaxBarPositionBytes = 4096;

struct Point {
  double x = 0;
  double y = 0;
  bool operator==(const Point&) const = default;
};

enum class Panel { Picker, Settings };

// Where the bar is laid out when its window is on no monitor.
inline constexpr Rect kBoundsWithoutMonitor{0, 0, 1400, 64};

// The monitor's whole area in logical pixels; kBoundsWithoutMonitor when
// the window is on no monitor.
Rect monitor_bounds(const std::optional<Monitor>& monitor);

// X11 window coordinates are 16-bit; a window is kept well inside them.
inline constexpr double kMinWindowCoordinate = -30000;
inline constexpr double kMaxWindowCoordinate = 30000;

// std::clamp, with NaN taken as `low`.
double clamp_number(double value, double low, double high);

// The position clamped so that the bar stays on the monitor (NaN goes to
// the top or left edge).
Point keep_on_monitor(Point stored, const Rect& monitor, double bar_height = kBarHeight);

// The position of a bar `width` wide kept on the desktop: inside the
// rectangle around every monitor, so that a bar left across two monitors
// comes back exactly, and with its whole height on one of them; a place
// that no monitor shows (a corner left by monitors of different sizes)
// goes onto `home`, as keep_on_monitor puts it.
Point keep_on_desktop(Point at, double width, const std::vector<Monitor>& monitors, const Rect& home,
                      double bar_height = kBarHeight);

// Snaps a stored position to the nearest edge within the snap distance,
// otherwise keeps it inside the monitor.
Point align_to_edges(Point stored, const Rect& monitor, double bar_height = kBarHeight);

// The bar layout at the stored position after edge alignment.
Rect bar_layout(const Rect& monitor, Point stored, double bar_height = kBarHeight);

// A panel centred on the monitor.
Rect panel_layout(const Rect& monitor, Panel panel, double text_scale = 1.0);

// Resizable, size, position, not resizable; stops at the first failure.
Status reshape(Window& window, const Rect& rect);

// Exactly two numbers give the position; anything else gives (0, 0).
Point parse_bar_position(std::string_view content);
std::string format_bar_position(Point position);

// Reading never fails: a missing, unreadable or malformed file gives (0, 0).
Point read_bar_position(App& app);
Status write_bar_position(App& app, Point position);

} // namespace pellix::placement
