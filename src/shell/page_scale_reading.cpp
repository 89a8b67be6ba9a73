#include "shell/page_scale_reading.h"

#include <algorithm>
#include <cmath>

namespace pellix::shell {

namespace {

// The factors that one side allows: the page's size in its pixels is the
// view's divided by the whole enlargement, exact or rounded down (a pixel
// of slack either way).
struct Range {
  double low;
  double high;
};

std::optional<Range> side_range(double view, double page, double zoom) {
  if (!std::isfinite(view) || !std::isfinite(page) || view < 2 || page < 2) return std::nullopt;
  return Range{view / ((page + 1) * zoom), view / ((page - 1) * zoom)};
}

} // namespace

std::optional<double> read_own_page_scale(double view_width, double view_height, double page_width,
                                          double page_height, double zoom) {
  if (!std::isfinite(zoom) || zoom <= 0) return std::nullopt;
  auto across = side_range(view_width, page_width, zoom);
  auto down = side_range(view_height, page_height, zoom);
  if (!across || !down) return std::nullopt;
  double low = std::max(across->low, down->low);
  double high = std::min(across->high, down->high);
  if (low > high) return std::nullopt;
  // The longer side has the finer reading.
  double own = page_width >= page_height ? view_width / (page_width * zoom) : view_height / (page_height * zoom);
  return std::clamp(own, low, high);
}

double zoom_for_page_scale(double scale, double own) {
  if (!std::isfinite(scale) || scale <= 0) scale = 1.0;
  if (!std::isfinite(own) || own <= 0) own = 1.0;
  // A hair below: the page's size is its view's divided by the whole
  // enlargement and rounded down, so the slightest excess from a reading's
  // last digits would leave it a pixel short of its window (a bar of 63).
  return scale / own * (1 - 1e-5);
}

} // namespace pellix::shell
