#include "shell/desktop_look_watch.h"

#include <pango/pango.h>

#include <cctype>
#include <memory>

#include "shell/dbus_ids.h"

namespace pellix::shell {

namespace {

constexpr const char* kSettings = "org.freedesktop.portal.Settings";
constexpr const char* kAppearance = "org.freedesktop.appearance";
constexpr const char* kInterface = "org.gnome.desktop.interface";

// The settings read, in the order they are asked.
constexpr std::pair<const char*, const char*> kPortalKeys[] = {
    {kAppearance, "color-scheme"},
    {kInterface, "font-name"},
    {kInterface, "text-scaling-factor"},
};

constexpr const char* kGtkProperties[] = {"gtk-application-prefer-dark-theme", "gtk-theme-name", "gtk-font-name",
                                          "gtk-xft-dpi"};

// Read answers the value wrapped twice on some portal versions.
GVariant* unwrapped(GVariant* value) {
  while (value && g_variant_is_of_type(value, G_VARIANT_TYPE_VARIANT)) {
    GVariant* inner = g_variant_get_variant(value);
    g_variant_unref(inner);  // still held by `value`
    value = inner;
  }
  return value;
}

bool ends_with_dark(std::string name) {
  for (auto& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return name.size() >= 5 && (name.ends_with("-dark") || name.ends_with(":dark"));
}

std::vector<std::string> locale_languages() {
  std::vector<std::string> languages;
  for (const char* const* name = g_get_language_names(); name && *name; ++name) languages.emplace_back(*name);
  return languages;
}

// What one asynchronous read asks.
struct ReadCall {
  DesktopLookWatch* watch;
  std::string ns;
  std::string key;
  bool read_one;
};

} // namespace

std::optional<std::string> portal_color_scheme(GVariant* value) {
  value = unwrapped(value);
  if (!value || !g_variant_is_of_type(value, G_VARIANT_TYPE_UINT32)) return std::nullopt;
  switch (g_variant_get_uint32(value)) {
    case 1: return "dark";
    case 2: return "light";
    default: return std::nullopt;
  }
}

std::optional<double> portal_text_scale(GVariant* value) {
  value = unwrapped(value);
  if (!value || !g_variant_is_of_type(value, G_VARIANT_TYPE_DOUBLE)) return std::nullopt;
  return g_variant_get_double(value);
}

std::optional<std::string> portal_string(GVariant* value) {
  value = unwrapped(value);
  if (!value || !g_variant_is_of_type(value, G_VARIANT_TYPE_STRING)) return std::nullopt;
  std::string text = g_variant_get_string(value, nullptr);
  if (text.empty()) return std::nullopt;
  return text;
}

std::string gtk_color_scheme(bool prefer_dark, const char* theme_name) {
  return prefer_dark || (theme_name && ends_with_dark(theme_name)) ? "dark" : "light";
}

double xft_dpi_scale(int xft_dpi) {
  if (xft_dpi <= 0) return 1.0;
  return xft_dpi / 1024.0 / 96.0;
}

std::pair<std::string, double> font_of(const char* description) {
  if (!description || !*description) return {"", 0};
  Owned<PangoFontDescription, pango_font_description_free> font(pango_font_description_from_string(description));
  const char* family = pango_font_description_get_family(font.get());
  double size = 0;
  if (pango_font_description_get_set_fields(font.get()) & PANGO_FONT_MASK_SIZE) {
    size = static_cast<double>(pango_font_description_get_size(font.get())) / PANGO_SCALE;
    // An absolute size is in device pixels; 96 dpi makes it points.
    if (pango_font_description_get_size_is_absolute(font.get())) size = size * 72.0 / 96.0;
  }
  return {family ? family : "", size};
}

DesktopLookWatch::DesktopLookWatch(Changed changed) : changed_(std::move(changed)) {
  state_.languages = locale_languages();
}

DesktopLookWatch::~DesktopLookWatch() {
  if (cancellable_) g_cancellable_cancel(cancellable_.get());
}

void DesktopLookWatch::start() {
  if (GtkSettings* settings = gtk_settings_get_default()) {
    for (const char* property : kGtkProperties) {
      std::string signal = std::string("notify::") + property;
      gulong id = g_signal_connect(settings, signal.c_str(), G_CALLBACK(gtk_changed_cb), this);
      gtk_handlers_.emplace_back(settings, id);
    }
  }
  update();
  // The application's own connection: GIO keeps one per bus.
  bus_ = take_ref(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr));
  if (!bus_) return;
  GDBusConnection* bus = bus_.get();
  cancellable_ = take_ref(g_cancellable_new());
  setting_changed_ = SignalSubscription(
      bus, g_dbus_connection_signal_subscribe(bus, nullptr, kSettings, "SettingChanged", kPortalPath, nullptr,
                                              G_DBUS_SIGNAL_FLAGS_NONE, setting_changed_cb, this, nullptr));
  for (const auto& [ns, key] : kPortalKeys) read_portal(ns, key, true);
}

void DesktopLookWatch::read_portal(const char* ns, const char* key, bool read_one) {
  // A portal that is slow to start must not keep the bar light for long.
  constexpr int kTimeoutMs = 5000;
  g_dbus_connection_call(bus_.get(), kPortal, kPortalPath, kSettings, read_one ? "ReadOne" : "Read",
                         g_variant_new("(ss)", ns, key), G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NONE, kTimeoutMs,
                         cancellable_.get(), read_done_cb, new ReadCall{this, ns, key, read_one});
}

void DesktopLookWatch::read_done_cb(GObject* bus, GAsyncResult* result, gpointer data) noexcept {
  std::unique_ptr<ReadCall> call(static_cast<ReadCall*>(data));
  GErrorOut error;
  VariantPtr answer(g_dbus_connection_call_finish(G_DBUS_CONNECTION(bus), result, error.out()));
  if (!answer) {
    if (error.matches(G_IO_ERROR, G_IO_ERROR_CANCELLED)) return;  // the watch is gone
    // Portals older than version 2 have Read only.
    GText remote(g_dbus_error_get_remote_error(error.get()));
    if (call->read_one && remote && g_strcmp0(remote.get(), "org.freedesktop.DBus.Error.UnknownMethod") == 0)
      call->watch->read_portal(call->ns.c_str(), call->key.c_str(), false);
    // Otherwise no portal, or it does not know the key: GTK's settings stand.
    return;
  }
  VariantPtr value(g_variant_get_child_value(answer.get(), 0));
  call->watch->take(call->ns, call->key, value.get());
}

void DesktopLookWatch::setting_changed_cb(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                                          GVariant* parameters, gpointer self) noexcept {
  if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ssv)"))) return;
  const char* ns = nullptr;
  const char* key = nullptr;
  GVariant* value = nullptr;
  g_variant_get(parameters, "(&s&sv)", &ns, &key, &value);
  VariantPtr held(value);
  static_cast<DesktopLookWatch*>(self)->take(ns, key, held.get());
}

void DesktopLookWatch::take(const std::string& ns, const std::string& key, GVariant* value) {
  if (ns == kAppearance && key == "color-scheme")
    portal_scheme_ = portal_color_scheme(value);
  else if (ns == kInterface && key == "font-name")
    portal_font_ = portal_string(value);
  else if (ns == kInterface && key == "text-scaling-factor")
    portal_scale_ = portal_text_scale(value);
  else
    return;
  update();
}

void DesktopLookWatch::gtk_changed_cb(GObject*, GParamSpec*, gpointer self) noexcept {
  static_cast<DesktopLookWatch*>(self)->update();
}

void DesktopLookWatch::update() {
  gboolean prefer_dark = FALSE;
  GText theme;
  GText font;
  int xft_dpi = -1;
  if (GtkSettings* settings = gtk_settings_get_default()) {
    char* theme_out = nullptr;
    char* font_out = nullptr;
    g_object_get(settings, "gtk-application-prefer-dark-theme", &prefer_dark, "gtk-theme-name", &theme_out,
                 "gtk-font-name", &font_out, "gtk-xft-dpi", &xft_dpi, nullptr);
    theme.reset(theme_out);
    font.reset(font_out);
  }
  DesktopLookState next = state_;
  next.color_scheme = portal_scheme_ ? *portal_scheme_ : gtk_color_scheme(prefer_dark, theme.get());
  auto [family, size] = font_of(portal_font_ ? portal_font_->c_str() : font.get());
  next.font_family = family;
  next.font_size = size;
  next.text_scale = clamp_text_scale(portal_scale_ ? *portal_scale_ : xft_dpi_scale(xft_dpi));
  if (next == state_) return;
  state_ = std::move(next);
  if (changed_) changed_(state_);
}

} // namespace pellix::shell
