// What WebKit enlarges a page by on its own, read off the page's viewport
// against its view's size; and the zoom level that makes up the rest.
#include <gtest/gtest.h>

#include <cmath>

#include "shell/page_scale_reading.h"

using namespace pellix::shell;

namespace {

TEST(PageScaleReading, ReadsWhatWebKitAppliesBeyondTheZoomLevel) {
  struct Case {
    const char* what;
    double view_width, view_height, page_width, page_height, zoom;
    double own;
  };
  // Viewports as WebKitGTK 2.50 gave them: the visual viewport's exact
  // size, or innerWidth × innerHeight, rounded down.
  const Case cases[] = {
      {"nothing of its own", 1860, 64, 1860, 64, 1.0, 1.0},
      {"Xft/DPI 144, the visual viewport", 440, 520, 293.3333435, 346.6666565, 1.0, 1.5},
      {"Xft/DPI 120 under zoom 0.999, the visual viewport", 1860, 80, 1489.4895020, 64.0640640, 0.999, 1.25},
      {"Xft/DPI 120", 1860, 80, 1488, 64, 1.0, 1.25},
      {"Xft/DPI 120 under zoom 0.8", 1860, 80, 1860, 80, 0.8, 1.25},
      {"Xft/DPI 144, a width that does not divide", 1000, 100, 666, 66, 1.0, 1.5},
      {"Xft/DPI 72, a page larger than its view", 1000, 100, 1333, 133, 1.0, 0.75},
      {"the twice-enlarged bar: zoom 1.25 on Xft/DPI 120", 1860, 80, 1190, 51, 1.25, 1.25},
      {"a panel, taller than wide", 720, 840, 480, 560, 1.0, 1.5},
  };
  for (const auto& c : cases) {
    auto own = read_own_page_scale(c.view_width, c.view_height, c.page_width, c.page_height, c.zoom);
    ASSERT_TRUE(own) << c.what;
    // Exact from the visual viewport; within a pixel's worth from whole pixels.
    bool whole = c.page_width == std::floor(c.page_width) && c.page_height == std::floor(c.page_height);
    EXPECT_NEAR(*own, c.own, whole ? 0.002 : 1e-6) << c.what;
  }
}

TEST(PageScaleReading, APageNotYetInItsViewsShapeTellsNothing) {
  struct Case {
    const char* what;
    double view_width, view_height, page_width, page_height, zoom;
  };
  const Case cases[] = {
      // The bar's window grew from 64 to 80 px; the page still has 64.
      {"the bar grown, the page not yet", 1860, 80, 1860, 64, 1.0},
      {"the settings panel, the page still the bar's", 720, 840, 1488, 64, 1.0},
      {"a view not yet allocated", 1, 1, 1400, 64, 1.0},
      {"no page yet", 1860, 64, 0, 0, 1.0},
      {"a page that answered nonsense", 1860, 64, NAN, 64, 1.0},
      {"a zoom level that is no zoom", 1860, 64, 1860, 64, 0.0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(read_own_page_scale(c.view_width, c.view_height, c.page_width, c.page_height, c.zoom), std::nullopt)
        << c.what;
}

TEST(PageScaleReading, TheZoomLevelMakesUpTheRest) {
  struct Case {
    double scale, own, zoom;
  };
  const Case cases[] = {{1.25, 1.25, 1.0}, {1.5, 1.0, 1.5}, {1.0, 1.25, 0.8}, {1.5, 2.0, 0.75},
                        // A reading gone wrong never makes the page vanish or explode.
                        {1.25, NAN, 1.25}, {NAN, 1.25, 0.8}, {1.25, 0, 1.25}};
  for (const auto& c : cases) {
    double zoom = zoom_for_page_scale(c.scale, c.own);
    EXPECT_NEAR(zoom, c.zoom, 1e-4) << c.scale << " " << c.own;
    // Never more: the bar's 80 px at 1.25 hold its page's 64 whole pixels.
    EXPECT_LE(zoom, c.zoom) << c.scale << " " << c.own;
  }
  // WebKit's 1.25 read a little low, from a viewport's last digit: the
  // page must still get its 64 whole pixels in the bar's 80.
  double read = 1860 / 1488.0002;
  EXPECT_GE(std::floor(80 / (zoom_for_page_scale(1.25, read) * 1.25)), 64);
}

} // namespace
