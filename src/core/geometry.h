// The one rectangle of every layer: a monitor's area, the bar's layout, the
// desktop's extent, a layer surface's output. Its unit is the user's to
// say (logical pixels unless named otherwise).
#pragma once

#include <algorithm>
#include <cmath>

namespace pellix {

struct Rect {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
  bool operator==(const Rect&) const = default;
};

// A page's number as whole pixels. Page numbers may be anything JSON holds;
// X11 coordinates are 16-bit, so clamping well inside int keeps the
// conversion defined, and what is not a number is 0.
inline int whole_pixels(double value) {
  if (std::isnan(value)) return 0;
  return static_cast<int>(std::lround(std::clamp(value, -1e6, 1e6)));
}

} // namespace pellix
