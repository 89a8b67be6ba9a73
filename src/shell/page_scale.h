// One web view's page kept at a wanted scale (the desktop's text scaling),
// counting what WebKit already enlarges it by on its own.
//
// WebKitGTK 2.50 multiplies the zoom level it is given by the desktop's
// font DPI (gtk-xft-dpi / 96, which GNOME sets from the same text scaling
// factor the bar reads) and follows that setting live, while
// webkit_web_view_get_zoom_level still answers the level given: a page
// zoomed by the text scaling was enlarged twice there. Other versions may
// apply something else, or nothing, so what WebKit applies is read off the
// page (its viewport against the view's size) at first and after each
// change of gtk-xft-dpi, and the zoom level makes up the rest.
#pragma once

#include <webkit2/webkit2.h>

#include <memory>
#include <optional>

#include "core/glib_ptr.h"

namespace pellix::shell {

class PageScale {
public:
  explicit PageScale(WebKitWebView* view);
  ~PageScale();
  PageScale(const PageScale&) = delete;
  PageScale& operator=(const PageScale&) = delete;

  // The page drawn `scale` times its natural size in all.
  void set(double scale);

private:
  void measure();
  void measured(std::optional<double> own);
  void apply();
  static void viewport_cb(GObject* view, GAsyncResult* result, gpointer data) noexcept;
  static void allocated_cb(GtkWidget*, GdkRectangle*, gpointer self) noexcept;
  static void font_dpi_cb(GObject*, GParamSpec*, gpointer self) noexcept;
  void retry() noexcept;

  RefPtr<WebKitWebView> view_;
  std::optional<double> scale_;
  // WebKit's own enlargement as last read; none while it is to be read.
  std::optional<double> own_;
  bool measuring_ = false;
  // Something changed while a reading was on its way: that reading is stale.
  bool stale_ = false;
  int tries_ = 0;
  OneShotTimer retry_;
  SignalHandler allocated_;
  SignalHandler font_dpi_;
  // Cleared when this goes, for readings still on their way.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace pellix::shell
