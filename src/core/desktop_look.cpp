/*
 * Non-finite scales are caught first, because std::clamp would let NaN through.
 */
#include "core/desktop_look.h"

#include <algorithm>
#include <cmath>

namespace pellix {

double clamp_text_scale(double scale) {
  if (!std::isfinite(scale)) return kMinTextScale;
  return std::clamp(scale, kMinTextScale, kMaxTextScale);
}

} // namespace pellix
