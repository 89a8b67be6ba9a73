#include "shell/desktop_applications.h"

#include <gio/gdesktopappinfo.h>
#include <gtk/gtk.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>

#include "core/glib_ptr.h"
#include "core/regular_file.h"
#include "shell/icons.h"
#include "shell/process_environment.h"

namespace pellix::shell {

namespace {

struct ChildSetup {
  bool to_home = false;
  char home[PATH_MAX] = {};
};

// Runs in the child between fork and exec: async-signal-safe calls only.
void child_setup_cb(gpointer data) noexcept {
  auto* setup = static_cast<ChildSetup*>(data);
  // A session of its own: the program neither dies with the bar's session
  // nor receives the signals meant for it.
  setsid();
  if (setup->to_home && chdir(setup->home) != 0) {
    // Staying in the inherited folder is the lesser harm.
  }
}

// systemd's unit names take [A-Za-z0-9:_.]; everything else is \xNN.
std::string unit_escape(std::string_view id) {
  std::string out;
  for (unsigned char c : id) {
    if (g_ascii_isalnum(c) || c == ':' || c == '_' || c == '.') {
      out += static_cast<char>(c);
    } else {
      char hex[5];
      g_snprintf(hex, sizeof hex, "\\x%02x", c);
      out += hex;
    }
  }
  return out;
}

struct ScopeRequest {
  std::string unit;
  guint32 pid;
};

void scope_done_cb(GObject* bus, GAsyncResult* result, gpointer) noexcept {
  // Best effort: without systemd the program simply stays in our scope.
  VariantPtr reply(g_dbus_connection_call_finish(G_DBUS_CONNECTION(bus), result, nullptr));
}

void bus_ready_cb(GObject*, GAsyncResult* result, gpointer data) noexcept {
  std::unique_ptr<ScopeRequest> request(static_cast<ScopeRequest*>(data));
  auto bus = take_ref(g_bus_get_finish(result, nullptr));
  if (!bus) return;
  GVariantBuilder properties;
  g_variant_builder_init(&properties, G_VARIANT_TYPE("a(sv)"));
  g_variant_builder_add(&properties, "(sv)", "PIDs",
                        g_variant_new_fixed_array(G_VARIANT_TYPE_UINT32, &request->pid, 1, sizeof(guint32)));
  g_variant_builder_add(&properties, "(sv)", "CollectMode", g_variant_new_string("inactive-or-failed"));
  GVariantBuilder aux;
  g_variant_builder_init(&aux, G_VARIANT_TYPE("a(sa(sv))"));
  g_dbus_connection_call(bus.get(), "org.freedesktop.systemd1", "/org/freedesktop/systemd1",
                         "org.freedesktop.systemd1.Manager", "StartTransientUnit",
                         g_variant_new("(ssa(sv)a(sa(sv)))", request->unit.c_str(), "fail", &properties, &aux),
                         G_VARIANT_TYPE("(o)"), G_DBUS_CALL_FLAGS_NO_AUTO_START, 5000, nullptr, scope_done_cb,
                         nullptr);
}

// Asks the user's systemd to move the started program into a scope of its
// own, so that it is not counted as the bar nor stopped with it.
// `data` is the entry's ID: an action's stand-in entry has none of its own.
void launched_cb(GDesktopAppInfo*, GPid pid, gpointer data) noexcept {
  std::string id = *static_cast<const std::string*>(data);
  if (id.ends_with(".desktop")) id.resize(id.size() - 8);
  auto* request = new ScopeRequest{"app-pellix-" + unit_escape(id) + "-" + std::to_string(pid) + ".scope",
                                   static_cast<guint32>(pid)};
  g_bus_get(G_BUS_TYPE_SESSION, nullptr, bus_ready_cb, request);
}

RefPtr<GAppLaunchContext> launch_context() {
  GdkDisplay* display = gdk_display_get_default();
  RefPtr<GAppLaunchContext> context =
      display ? take_ref(G_APP_LAUNCH_CONTEXT(gdk_display_get_app_launch_context(display)))
              : take_ref(g_app_launch_context_new());
  GAppLaunchContext* ctx = context.get();
  // Nothing of the bar's own start (session restore would take the program
  // for us; a startup id of ours would end the wrong notification).
  give_back_user_environment(ctx);
  GStrv environment(g_get_environ());
  for (gchar** entry = environment.get(); *entry; ++entry) {
    if (!g_str_has_prefix(*entry, "PELLIX_")) continue;
    std::string name(*entry, std::strcspn(*entry, "="));
    g_app_launch_context_unsetenv(ctx, name.c_str());
  }
  return context;
}

// Starts `info` (the entry `desktop_id`, or an action's stand-in for it).
Status launch_info(GDesktopAppInfo* info, const std::string& desktop_id, const std::vector<std::string>& uris) {
  ChildSetup setup;
  GText path(g_desktop_app_info_get_string(info, "Path"));
  if (!path || !*path.get()) {
    setup.to_home = true;
    g_strlcpy(setup.home, g_get_home_dir(), sizeof setup.home);
  }
  ListPtr list;
  for (auto it = uris.rbegin(); it != uris.rend(); ++it)
    list.reset(g_list_prepend(list.release(), const_cast<char*>(it->c_str())));
  auto context = launch_context();
  GErrorOut error;
  gboolean started = g_desktop_app_info_launch_uris_as_manager(info, list.get(), context.get(), G_SPAWN_SEARCH_PATH,
                                                               child_setup_cb, &setup, launched_cb,
                                                               const_cast<std::string*>(&desktop_id), error.out());
  if (!started) return fail(error.message());
  return {};
}

// Larger than any desktop file a real program installs.
constexpr long kMaxEntryFileBytes = 1 << 20;

// The entry's file, read whole through the bounded reader.
KeyFilePtr entry_keys(const DesktopFile& entry) {
  if (entry.path.empty() || entry.path.front() != '/') return nullptr;
  auto text = read_regular_file(entry.path, kMaxEntryFileBytes);
  if (!text) return nullptr;
  KeyFilePtr file(g_key_file_new());
  if (!g_key_file_load_from_data(file.get(), text->data(), text->size(), G_KEY_FILE_KEEP_TRANSLATIONS, nullptr))
    return nullptr;
  return file;
}

// The entry as GIO starts it. GIO activates a D-Bus program by its file's
// name and tells the desktop which file it started: so it opens that file
// again, just read here and found a regular file of a sane size.
RefPtr<GDesktopAppInfo> startable(const DesktopFile& entry) {
  return take_ref(g_desktop_app_info_new_from_filename(entry.path.c_str()));
}

} // namespace

RefPtr<GDesktopAppInfo> read_desktop_file(const DesktopFile& entry) {
  KeyFilePtr keys = entry_keys(entry);
  if (!keys) return nullptr;
  return take_ref(g_desktop_app_info_new_from_keyfile(keys.get()));
}

Status launch_desktop_entry(const DesktopFile& entry, const std::vector<std::string>& uris) {
  KeyFilePtr keys = entry_keys(entry);
  auto info = keys ? startable(entry) : nullptr;
  if (!info) return fail("programme introuvable");
  return launch_info(info.get(), entry.id, uris);
}

Status launch_desktop_action(const DesktopFile& entry, const std::string& action) {
  KeyFilePtr file = entry_keys(entry);
  auto info = file ? startable(entry) : nullptr;
  if (!info) return fail("programme introuvable");
  const gchar* const* actions = g_desktop_app_info_list_actions(info.get());
  if (!actions || !g_strv_contains(actions, action.c_str())) return fail("programme introuvable");
  // The program runs the action itself; no process of ours is started.
  if (g_desktop_app_info_get_boolean(info.get(), "DBusActivatable")) {
    auto context = launch_context();
    g_desktop_app_info_launch_action(info.get(), action.c_str(), context.get());
    return {};
  }
  // GIO spawns an action's command line with neither a child setup nor a
  // callback with the PID: no session nor scope of its own. So the entry is
  // started as itself with the action's command line in place of its own,
  // everything else (Path, Terminal, startup notification) as it is.
  std::string group = "Desktop Action " + action;
  GText exec(g_key_file_get_string(file.get(), group.c_str(), "Exec", nullptr));
  if (!exec || !*exec.get()) return fail("programme introuvable");
  g_key_file_set_string(file.get(), G_KEY_FILE_DESKTOP_GROUP, G_KEY_FILE_DESKTOP_KEY_EXEC, exec.get());
  auto stand_in = take_ref(g_desktop_app_info_new_from_keyfile(file.get()));
  if (!stand_in) return fail("programme introuvable");
  return launch_info(stand_in.get(), entry.id, {});
}

DesktopApplications::DesktopApplications() : icons_(std::make_unique<IconCache>()) {}
DesktopApplications::~DesktopApplications() = default;

void DesktopApplications::icon_png(const DesktopFile& entry, int size, int scale, IconDone done) {
  icons_->png(entry, size, scale, std::move(done));
}

} // namespace pellix::shell
