/*
 * Runs tables of plain values through two shell decisions: which backend a session's facts lead
 * to, and which margins place a surface at a wanted point of an output.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "shell/backend.h"
#include "shell/layer_geometry.h"

using namespace pellix;
using namespace pellix::shell;

TEST(BackendChoice, LayerShellOnlyWhereTheCompositorOffersIt) {
  struct Case {
    SessionFacts facts;
    Backend expected;
  };
  // Facts read forced, wayland_session, layer_shell. A forced "x11" or "wayland" outweighs both
  // flags; with other text the flags decide.
  const Case cases[] = {
      {{"", false, false}, Backend::X11},             // an X11 session
      {{"", true, false}, Backend::X11},              // GNOME's Wayland: through XWayland
      {{"", true, true}, Backend::LayerShell},        // sway, Hyprland, Plasma
      {{"x11", true, true}, Backend::X11},            // forced either way
      {{"wayland", false, false}, Backend::LayerShell},
      {{"other", true, true}, Backend::LayerShell},   // an unknown override is not one
  };
  for (const auto& c : cases) {
    auto choice = choose_backend(c.facts);
    EXPECT_EQ(choice.backend, c.expected) << c.facts.forced << " " << c.facts.wayland_session << " "
                                          << c.facts.layer_shell;
    EXPECT_FALSE(choice.reason.empty());
    EXPECT_EQ(choice.reason.find('\n'), std::string::npos);
  }
}

TEST(LayerMargins, FromTheOutputCornerAndKeptOnIt) {
  struct Case {
    Rect output;
    std::pair<double, double> at;
    std::pair<int, int> size;
    std::pair<int, int> expected;
  };
  const Rect full{0, 0, 1920, 1080};
  const Rect right{1920, 0, 1280, 720};
  // A margin runs from 0 to output size minus surface size: 1920 - 1860 = 60 and 1080 - 64 = 1016,
  // so {100, 2000} gives {60, 1016}. On the right output 1900 - 1920 = -20 is raised to 0. When
  // the surface is larger, 300 - 320 is negative and 0 wins.
  const Case cases[] = {
      {full, {60, 500}, {1860, 64}, {60, 500}},
      {full, {0, 1016}, {1860, 64}, {0, 1016}},
      {full, {-500, 3000}, {1860, 64}, {0, 1016}},      // off every output: clamped
      {full, {100, 2000}, {1860, 64}, {60, 1016}},
      {full, {600, 120}, {720, 840}, {600, 120}},       // the settings panel
      {full, {10.4, 20.6}, {400, 64}, {10, 21}},
      {right, {1930, 100}, {1220, 64}, {10, 100}},      // margins are the output's own
      {right, {1900, 100}, {1220, 64}, {0, 100}},
      {{0, 0, 300, 200}, {-10, -60}, {320, 320}, {0, 0}},  // larger than its output
      {full, {std::nan(""), 5}, {1860, 64}, {0, 5}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(layer_margins(c.output, c.at, c.size), c.expected) << c.at.first << "," << c.at.second;
}
