// Where a layer surface goes on its output: free of GTK, so that it is
// tested without a display.
#pragma once

#include <utility>

#include "core/geometry.h"

namespace pellix::shell {

// Where a window of `size` whose top-left corner is asked at `at` goes on
// `output`: margins from the output's top-left corner, clamped so that the
// window stays on it whole (or at its top-left corner when larger).
std::pair<int, int> layer_margins(const Rect& output, std::pair<double, double> at,
                                  std::pair<int, int> size);

} // namespace pellix::shell
