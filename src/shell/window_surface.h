// How a WebWindow's top-level window reaches the screen. On X11 the window
// manager places it and may answer requests late or not at all; on a
// layer-shell compositor the window is a layer surface placed by margins on
// one output. WebWindow keeps what both share (the page, the size asked,
// its hints) and hands the rest to the one surface of its back end.
#pragma once

#include <gtk/gtk.h>

#include <memory>
#include <utility>
#include <vector>

#include "shell/app_config.h"

namespace pellix::shell {

// The shape the window's owner last asked for, in logical pixels; the
// surface reads it whenever it places the window.
struct WindowShape {
  int width = 0;
  int height = 0;
  bool resizable = true;
};

class WindowSurface {
public:
  virtual ~WindowSurface() = default;

  // The shape's size changed, and GTK has been asked for it.
  virtual void resized() = 0;
  // Puts the window's top-left corner at a logical point of the desktop.
  virtual void move_to(double x, double y) = 0;
  // The window's top-left corner in logical pixels, as the page should
  // note it.
  virtual std::pair<int, int> position() = 0;

  virtual bool on_top() = 0;
  virtual void set_on_top(bool on_top) = 0;
  // Above everything while a panel is open.
  virtual void set_raised(bool raised) = 0;

  // The monitor the window is on, and those it may be placed on.
  virtual GdkMonitor* monitor() = 0;
  virtual std::vector<GdkMonitor*> monitors() = 0;

  // The keyboard on being shown (focus), and for the shortcut.
  virtual void focus() = 0;
  virtual bool has_keyboard() = 0;
  virtual void take_keyboard() = 0;
  virtual void release_keyboard() = 0;

  // Whether pointer events carry screen positions.
  virtual bool global_pointer() const = 0;
};

// The surface of the back end chosen at start-up. Must run before the
// window is realised; `shape` outlives the surface.
std::unique_ptr<WindowSurface> make_window_surface(GtkWindow* window, const WindowConfig& config,
                                                   const WindowShape& shape);

} // namespace pellix::shell
