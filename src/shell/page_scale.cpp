#include "shell/page_scale.h"

#include <cmath>
#include <utility>

#include "shell/page_scale_reading.h"

namespace pellix::shell {

namespace {

// The page's viewport in its own pixels: the visual viewport's size is
// exact, innerWidth and innerHeight are rounded down.
constexpr const char* kViewportScript =
    "window.visualViewport ? [visualViewport.width, visualViewport.height] : [innerWidth, innerHeight]";
// A page not yet loaded, or not yet laid out in its view's size, is read
// again this often, this many times (and at its view's next size).
constexpr guint kRetryMs = 100;
constexpr int kTries = 50;

struct Reading {
  PageScale* scale;
  std::shared_ptr<bool> alive;
  int view_width;
  int view_height;
  double zoom;
};

double number_at(JSCValue* array, guint index) {
  RefPtr<JSCValue> item = take_ref(jsc_value_object_get_property_at_index(array, index));
  return item && jsc_value_is_number(item.get()) ? jsc_value_to_double(item.get()) : NAN;
}

} // namespace

PageScale::PageScale(WebKitWebView* view) : view_(make_ref(view)) {
  allocated_ = SignalHandler(view, g_signal_connect(view, "size-allocate", G_CALLBACK(allocated_cb), this));
  if (GtkSettings* settings = gtk_settings_get_default())
    font_dpi_ = SignalHandler(settings, g_signal_connect(settings, "notify::gtk-xft-dpi", G_CALLBACK(font_dpi_cb), this));
}

PageScale::~PageScale() { *alive_ = false; }

void PageScale::set(double scale) {
  scale_ = scale;
  if (own_)
    apply();
  else
    measure();
}

void PageScale::apply() {
  if (!scale_ || !own_) return;
  double zoom = zoom_for_page_scale(*scale_, *own_);
  // Finer than the hair zoom_for_page_scale leaves, which must be kept.
  if (std::abs(webkit_web_view_get_zoom_level(view_.get()) - zoom) > 1e-7)
    webkit_web_view_set_zoom_level(view_.get(), zoom);
}

void PageScale::measure() {
  if (!scale_) return;
  // A reading on its way may tell the former state: it is read again.
  if (measuring_) {
    stale_ = true;
    return;
  }
  retry_.stop();
  measuring_ = true;
  GtkWidget* widget = GTK_WIDGET(view_.get());
  auto* reading = new Reading{this, alive_, gtk_widget_get_allocated_width(widget),
                              gtk_widget_get_allocated_height(widget), webkit_web_view_get_zoom_level(view_.get())};
  webkit_web_view_evaluate_javascript(view_.get(), kViewportScript, -1, nullptr, nullptr, nullptr, viewport_cb, reading);
}

void PageScale::viewport_cb(GObject* view, GAsyncResult* result, gpointer data) noexcept {
  std::unique_ptr<Reading> reading(static_cast<Reading*>(data));
  GErrorOut error;
  RefPtr<JSCValue> value = take_ref(webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, error.out()));
  if (!*reading->alive) return;
  std::optional<double> own;
  if (value && jsc_value_is_array(value.get()))
    own = read_own_page_scale(reading->view_width, reading->view_height, number_at(value.get(), 0),
                              number_at(value.get(), 1), reading->zoom);
  reading->scale->measured(own);
}

void PageScale::measured(std::optional<double> own) {
  measuring_ = false;
  if (std::exchange(stale_, false)) {
    measure();
    return;
  }
  if (own) {
    own_ = own;
    tries_ = 0;
    apply();
    return;
  }
  // No page yet, or one still laid out in the view's former size.
  if (++tries_ < kTries) retry_.start(kRetryMs, [this] { retry(); });
}

void PageScale::retry() noexcept {
  measure();
}

void PageScale::allocated_cb(GtkWidget*, GdkRectangle*, gpointer self) noexcept {
  auto* s = static_cast<PageScale*>(self);
  // A reading that failed may succeed in the new size; a known one holds.
  if (!s->own_ && !s->retry_ && !s->measuring_) {
    s->tries_ = 0;
    s->measure();
  }
}

void PageScale::font_dpi_cb(GObject*, GParamSpec*, gpointer self) noexcept {
  auto* s = static_cast<PageScale*>(self);
  // WebKit follows the new DPI from its own handler of this change, which
  // may run after this one: read once the change is all told.
  s->own_.reset();
  s->tries_ = 0;
  s->retry_.start_idle([s] { s->retry(); });
}

} // namespace pellix::shell
