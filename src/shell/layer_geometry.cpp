#include "shell/layer_geometry.h"

#include <algorithm>
#include <cmath>

namespace pellix::shell {

std::pair<int, int> layer_margins(const Rect &output,
                                  std::pair<double, double> at,
                                  std::pair<int, int> size) {
  // A layer surface cannot hang off its output the way an X11 window can:
  // margins that would leave it off every output are clamped, as edge
  // snapping does.
  int room_x = std::max(0, whole_pixels(output.width) - size.first);
  int room_y = std::max(0, whole_pixels(output.height) - size.second);
  return {std::clamp(whole_pixels(at.first - output.x), 0, room_x),
          std::clamp(whole_pixels(at.second - output.y), 0, room_y)};
}

} // namespace pellix::shell
