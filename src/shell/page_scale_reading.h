// How much WebKit enlarges a page beyond the zoom level it was given, read
// off the page's viewport; and the zoom level that makes up the rest of a
// wanted scale. Display-free arithmetic, beside page_scale.h which uses it.
#pragma once

#include <optional>

namespace pellix::shell {

// A view `view_width` × `view_height` logical pixels showing a page whose
// viewport is `page_width` × `page_height` of its own pixels (exact, or
// whole ones) at zoom level `zoom`: the factor WebKit applied beyond `zoom`. Nothing when
// the two sides disagree, as when the page is not yet laid out in the
// view's latest size, or when a size is too small to tell.
std::optional<double> read_own_page_scale(double view_width, double view_height, double page_width,
                                          double page_height, double zoom);

// The zoom level that draws a page `scale` times its natural size where
// WebKit already enlarges it `own` times (a hair less, never more).
double zoom_for_page_scale(double scale, double own);

} // namespace pellix::shell
