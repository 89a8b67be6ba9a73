// The one rectangle of every layer: a monitor's area, the bar's layout, the
// desktop's extent, a layer surface's output. Its unit is the user's to
// say (logical pixels unless named otherwise).
#pragma once

namespace pellix {

struct Rect {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
  bool operator==(const Rect&) const = default;
};

} // namespace pellix
