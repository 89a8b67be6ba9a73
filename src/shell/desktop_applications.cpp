#include "shell/desktop_applications.h"

#include <gio/gdesktopappinfo.h>
#include <gtk/gtk.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>

#include "core/glib_ptr.h"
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
void launched_cb(GDesktopAppInfo* info, GPid pid, gpointer) noexcept {
  std::string id = g_app_info_get_id(G_APP_INFO(info)) ? g_app_info_get_id(G_APP_INFO(info)) : "";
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

} // namespace

Status launch_desktop_entry(const std::string& desktop_id, const std::vector<std::string>& uris) {
  auto info = take_ref(g_desktop_app_info_new(desktop_id.c_str()));
  if (!info) return fail("programme introuvable");
  ChildSetup setup;
  GText path(g_desktop_app_info_get_string(info.get(), "Path"));
  if (!path || !*path.get()) {
    setup.to_home = true;
    g_strlcpy(setup.home, g_get_home_dir(), sizeof setup.home);
  }
  ListPtr list;
  for (auto it = uris.rbegin(); it != uris.rend(); ++it)
    list.reset(g_list_prepend(list.release(), const_cast<char*>(it->c_str())));
  auto context = launch_context();
  GErrorOut error;
  gboolean started = g_desktop_app_info_launch_uris_as_manager(info.get(), list.get(), context.get(), G_SPAWN_SEARCH_PATH,
                                                               child_setup_cb, &setup, launched_cb, nullptr,
                                                               error.out());
  if (!started) return fail(error.message());
  return {};
}

DesktopApplications::DesktopApplications() : icons_(std::make_unique<IconCache>()) {}
DesktopApplications::~DesktopApplications() = default;

void DesktopApplications::icon_png(const std::string& desktop_id, int size, int scale, IconDone done) {
  icons_->png(desktop_id, size, scale, std::move(done));
}

} // namespace pellix::shell
