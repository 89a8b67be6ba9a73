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

// Read answers the value wrapped twice on some portal versions. Each
// inner value is a reference of its own: one read from a message is made
// afresh at each look, not kept by its container.
VariantPtr unwrapped(GVariant* value) {
  VariantPtr held(value ? g_variant_ref(value) : nullptr);
  while (held && g_variant_is_of_type(held.get(), G_VARIANT_TYPE_VARIANT)) held.reset(g_variant_get_variant(held.get()));
  return held;
}

// The setting's place in kPortalKeys; none for one the bar does not follow.
std::optional<std::size_t> key_index(const char* ns, const char* key) {
  for (std::size_t i = 0; i < std::size(kPortalKeys); ++i)
    if (g_strcmp0(ns, kPortalKeys[i].first) == 0 && g_strcmp0(key, kPortalKeys[i].second) == 0) return i;
  return std::nullopt;
}

bool ends_with_dark(std::string name) {
  for (auto& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return name.size() >= 5 && (name.ends_with("-dark") || name.ends_with(":dark"));
}

// GLib takes them from the environment as they are, bytes that are not
// UTF-8 included.
std::vector<std::string> locale_languages() {
  std::vector<std::string> languages;
  for (const char* const* name = g_get_language_names(); name && *name; ++name)
    languages.push_back(valid_text(*name));
  return languages;
}

// What one asynchronous read asks.
struct ReadCall {
  DesktopLookWatch* watch;
  std::size_t key;
  bool read_one;
  // The setting's change signals taken when the question was first asked.
  unsigned changes_seen;
};

} // namespace

std::string valid_text(const char* text) {
  if (!text) return "";
  GText valid(g_utf8_make_valid(text, -1));
  return valid.get();
}

std::optional<std::string> portal_color_scheme(GVariant* wrapped) {
  VariantPtr value = unwrapped(wrapped);
  if (!value || !g_variant_is_of_type(value.get(), G_VARIANT_TYPE_UINT32)) return std::nullopt;
  switch (g_variant_get_uint32(value.get())) {
    case 1: return "dark";
    case 2: return "light";
    default: return std::nullopt;
  }
}

std::optional<double> portal_text_scale(GVariant* wrapped) {
  VariantPtr value = unwrapped(wrapped);
  if (!value || !g_variant_is_of_type(value.get(), G_VARIANT_TYPE_DOUBLE)) return std::nullopt;
  return g_variant_get_double(value.get());
}

std::optional<std::string> portal_string(GVariant* wrapped) {
  VariantPtr value = unwrapped(wrapped);
  if (!value || !g_variant_is_of_type(value.get(), G_VARIANT_TYPE_STRING)) return std::nullopt;
  std::string text = valid_text(g_variant_get_string(value.get(), nullptr));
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
  return {valid_text(family), size};
}

DesktopLookWatch::DesktopLookWatch(Changed changed) : changed_(std::move(changed)) {
  static_assert(std::size(kPortalKeys) == std::tuple_size_v<decltype(changes_)>);
  state_.languages = locale_languages();
  announced_ = state_;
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
  if (auto bus = take_ref(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr))) follow_portal(bus.get());
}

void DesktopLookWatch::follow_portal(GDBusConnection* bus) {
  bus_ = make_ref(bus);
  cancellable_ = take_ref(g_cancellable_new());
  // Anyone on the bus may send a signal that looks like the portal's, even
  // to us alone: only the name's owner is heard.
  portal_watch_.reset(g_bus_watch_name_on_connection(bus, kPortal, G_BUS_NAME_WATCHER_FLAGS_NONE, portal_appeared_cb,
                                                     portal_vanished_cb, this, nullptr));
  setting_changed_ = SignalSubscription(
      bus, g_dbus_connection_signal_subscribe(bus, kPortal, kSettings, "SettingChanged", kPortalPath, nullptr,
                                              G_DBUS_SIGNAL_FLAGS_NONE, setting_changed_cb, this, nullptr));
  registration_ = after_portal_registration(bus, [this] {
    for (std::size_t key = 0; key < std::size(kPortalKeys); ++key) read_portal(key, true, changes_[key]);
  });
}

void DesktopLookWatch::read_portal(std::size_t key, bool read_one, unsigned changes_seen) {
  // A portal that is slow to start must not keep the bar light for long.
  constexpr int kTimeoutMs = 5000;
  const auto& [ns, name] = kPortalKeys[key];
  g_dbus_connection_call(bus_.get(), kPortal, kPortalPath, kSettings, read_one ? "ReadOne" : "Read",
                         g_variant_new("(ss)", ns, name), G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NONE, kTimeoutMs,
                         cancellable_.get(), read_done_cb, new ReadCall{this, key, read_one, changes_seen});
}

void DesktopLookWatch::read_done_cb(GObject* bus, GAsyncResult* result, gpointer data) noexcept try {
  std::unique_ptr<ReadCall> call(static_cast<ReadCall*>(data));
  GErrorOut error;
  VariantPtr answer(g_dbus_connection_call_finish(G_DBUS_CONNECTION(bus), result, error.out()));
  if (!answer) {
    if (error.matches(G_IO_ERROR, G_IO_ERROR_CANCELLED)) return;  // the watch is gone
    // Portals older than version 2 have Read only.
    GText remote(g_dbus_error_get_remote_error(error.get()));
    if (call->read_one && remote && g_strcmp0(remote.get(), "org.freedesktop.DBus.Error.UnknownMethod") == 0)
      call->watch->read_portal(call->key, false, call->changes_seen);
    // Otherwise no portal, or it does not know the key: GTK's settings stand.
    return;
  }
  DesktopLookWatch* watch = call->watch;
  // A change signal that came after the question carries a newer value.
  if (watch->changes_[call->key] != call->changes_seen) return;
  VariantPtr value(g_variant_get_child_value(answer.get(), 0));
  const auto& [ns, key] = kPortalKeys[call->key];
  watch->take(ns, key, value.get(), false);
} catch (...) {
  // GLib's callbacks are left by no exception: the answer is lost, GTK's settings stand.
}

void DesktopLookWatch::setting_changed_cb(GDBusConnection*, const gchar* sender, const gchar*, const gchar*,
                                          const gchar*, GVariant* parameters, gpointer data) noexcept try {
  auto* self = static_cast<DesktopLookWatch*>(data);
  if (!sender || self->portal_owner_.empty() || self->portal_owner_ != sender) return;
  if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ssv)"))) return;
  const char* ns = nullptr;
  const char* key = nullptr;
  GVariant* value = nullptr;
  g_variant_get(parameters, "(&s&sv)", &ns, &key, &value);
  VariantPtr held(value);
  self->take(ns, key, held.get(), true);
} catch (...) {
  // The change is lost; the next one is told.
}

void DesktopLookWatch::portal_appeared_cb(GDBusConnection*, const gchar*, const gchar* owner, gpointer self) noexcept try {
  static_cast<DesktopLookWatch*>(self)->portal_owner_ = owner ? owner : "";
} catch (...) {
  static_cast<DesktopLookWatch*>(self)->portal_owner_.clear();
}

void DesktopLookWatch::portal_vanished_cb(GDBusConnection*, const gchar*, gpointer self) noexcept {
  static_cast<DesktopLookWatch*>(self)->portal_owner_.clear();
}

void DesktopLookWatch::take(const char* ns, const char* key, GVariant* value, bool from_signal) {
  auto index = key_index(ns, key);
  if (!index) return;
  if (from_signal) ++changes_[*index];
  switch (*index) {  // kPortalKeys' order
    case 0: portal_scheme_ = portal_color_scheme(value); break;
    case 1: portal_font_ = portal_string(value); break;
    default: portal_scale_ = portal_text_scale(value); break;
  }
  update();
}

void DesktopLookWatch::gtk_changed_cb(GObject*, GParamSpec*, gpointer self) noexcept try {
  static_cast<DesktopLookWatch*>(self)->update();
} catch (...) {
  // The change is lost; the next one is told.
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
  announce();
}

void DesktopLookWatch::announce() {
  if (announce_timer_) return;  // it tells the state as it is then
  gint64 gap = std::chrono::duration_cast<std::chrono::microseconds>(kAnnounceGap).count();
  gint64 wait = announced_at_ == 0 ? 0 : announced_at_ + gap - g_get_monotonic_time();
  if (wait > 0) {
    announce_timer_.start(static_cast<guint>(wait / 1000 + 1), [this] { announce_later(); });
    return;
  }
  announced_at_ = g_get_monotonic_time();
  if (state_ == announced_) return;
  announced_ = state_;
  // Runs from GLib's callbacks, which nothing may leave by an exception.
  try {
    if (changed_) changed_(announced_);
  } catch (...) {
    // The page is told at the next change.
  }
}

void DesktopLookWatch::announce_later() noexcept {
  try {
    announce();
  } catch (...) {
    // The page is told at the next change.
  }
}

} // namespace pellix::shell
