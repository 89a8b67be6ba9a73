#include "shell/desktop_applications.h"

#include <gio/gdesktopappinfo.h>
#include <gtk/gtk.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>

#include "core/config_home.h"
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

void action_bus_ready_cb(GObject*, GAsyncResult* result, gpointer data) noexcept {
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
void ask_for_scope(std::string id, GPid pid) {
  if (id.ends_with(".desktop")) id.resize(id.size() - 8);
  auto* request = new ScopeRequest{"app-pellix-" + unit_escape(id) + "-" + std::to_string(pid) + ".scope",
                                   static_cast<guint32>(pid)};
  g_bus_get(G_BUS_TYPE_SESSION, nullptr, action_bus_ready_cb, request);
}

void launched_cb(GDesktopAppInfo*, GPid pid, gpointer data) noexcept {
  try {
    ask_for_scope(*static_cast<const std::string*>(data), pid);
  } catch (...) {
    // Best effort, as the scope itself.
  }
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

// Larger than any list of MIME associations a desktop writes.
constexpr off_t kMaxGioListBytes = 8 << 20;

// Whether the files GIO reads, its lock held, before it makes any
// GDesktopAppInfo are absent or sound: each mimeapps.list, defaults.list and
// mimeinfo.cache of the configuration and data folders. A FIFO there would
// hold GIO's lock, and the main thread, for ever.
bool gio_lists_sound() {
  std::vector<std::string> desktops;
  if (const char* current = g_getenv("XDG_CURRENT_DESKTOP")) {
    GStrv names(g_strsplit(current, ":", -1));
    for (gchar** n = names.get(); n && *n; ++n) {
      GText lower(g_ascii_strdown(*n, -1));
      if (*lower.get()) desktops.emplace_back(lower.get());
    }
  }
  std::vector<std::string> files;
  auto lists = [&](const std::string& dir) {
    for (const auto& desktop : desktops) files.push_back(dir + "/" + desktop + "-mimeapps.list");
    files.push_back(dir + "/mimeapps.list");
  };
  if (auto home = user_config_home()) lists(*home);
  for (const auto& dir : system_config_dirs()) lists(dir);
  std::vector<std::string> data = system_data_dirs();
  if (auto home = user_data_home()) data.insert(data.begin(), *home);
  for (const auto& dir : data) {
    lists(dir + "/applications");
    files.push_back(dir + "/applications/defaults.list");
    files.push_back(dir + "/applications/mimeinfo.cache");
  }
  for (const auto& file : files) {
    struct stat info {};
    if (::stat(file.c_str(), &info) != 0) continue;
    if (!S_ISREG(info.st_mode) || info.st_size > kMaxGioListBytes) return false;
  }
  return true;
}

// Starts `group`'s command line without GIO, when GIO's own files are not
// sound: in a session of its own, in the entry's Path or the home folder,
// with the launch context's environment; no startup notification (the
// display's context needs a GAppInfo, which GIO cannot make then).
Status spawn_entry(GKeyFile* keys, const char* group, const DesktopFile& entry, const std::vector<std::string>& uris) {
  auto words = command_of(keys, group, entry, uris);
  if (!words) return fail("programme introuvable");
  std::vector<char*> argv;
  for (auto& word : *words) argv.push_back(word.data());
  argv.push_back(nullptr);
  ChildSetup setup;
  GText path(g_key_file_get_string(keys, G_KEY_FILE_DESKTOP_GROUP, "Path", nullptr));
  std::string folder = path && *path.get() ? path.get() : g_get_home_dir();
  auto context = launch_context();
  GStrv environment(g_app_launch_context_get_environment(context.get()));
  GPid pid = 0;
  GErrorOut error;
  if (!g_spawn_async(folder.c_str(), argv.data(), environment.get(), G_SPAWN_SEARCH_PATH, child_setup_cb, &setup, &pid,
                     error.out()))
    return fail(error.message());
  ask_for_scope(entry.id, pid);
  return {};
}

// An action a program runs itself, asked over D-Bus.
struct ActionRequest {
  std::string name;  // the program's bus name: its desktop ID without ".desktop"
  std::string action;
  RefPtr<GAppLaunchContext> context;
  std::string startup_id;
  Applications::Launched done;
};

// The object of an application on its name, as GIO's GApplication exports it.
std::string application_path(std::string_view name) {
  std::string path = "/";
  for (char c : name) path += c == '.' ? '/' : c == '-' ? '_' : c;
  return path;
}

void action_done_cb(GObject* bus, GAsyncResult* result, gpointer data) noexcept {
  std::unique_ptr<ActionRequest> request(static_cast<ActionRequest*>(data));
  GErrorOut error;
  VariantPtr reply(g_dbus_connection_call_finish(G_DBUS_CONNECTION(bus), result, error.out()));
  if (reply) return request->done({});
  // No window will come: the desktop's "starting" cursor ends now.
  if (!request->startup_id.empty())
    g_app_launch_context_launch_failed(request->context.get(), request->startup_id.c_str());
  // Nothing owns the name and the bus knows no service that would.
  bool absent = error.matches(G_DBUS_ERROR, G_DBUS_ERROR_SERVICE_UNKNOWN) ||
                error.matches(G_DBUS_ERROR, G_DBUS_ERROR_NAME_HAS_NO_OWNER);
  request->done(std::unexpected(absent ? Failure{ErrorCode::AppNotFound, "programme introuvable: " + request->name}
                                       : Failure{ErrorCode::LaunchFailed, error.message()}));
}

void action_bus_cb(GObject*, GAsyncResult* result, gpointer data) noexcept {
  std::unique_ptr<ActionRequest> request(static_cast<ActionRequest*>(data));
  GErrorOut error;
  auto bus = take_ref(g_bus_get_finish(result, error.out()));
  if (!bus) return request->done(std::unexpected(Failure{ErrorCode::LaunchFailed, error.message()}));
  GVariantBuilder platform;
  g_variant_builder_init(&platform, G_VARIANT_TYPE_VARDICT);
  if (!request->startup_id.empty()) {
    // The names X11's startup notification and Wayland's activation read it by.
    g_variant_builder_add(&platform, "{sv}", "desktop-startup-id", g_variant_new_string(request->startup_id.c_str()));
    g_variant_builder_add(&platform, "{sv}", "activation-token", g_variant_new_string(request->startup_id.c_str()));
  }
  GVariant* arguments = g_variant_new("(s@av@a{sv})", request->action.c_str(),
                                      g_variant_new_array(G_VARIANT_TYPE_VARIANT, nullptr, 0),
                                      g_variant_builder_end(&platform));
  std::string name = request->name;
  std::string path = application_path(name);
  // The bus starts the program when it is not running (its D-Bus service
  // file): the answer comes once it has started and taken the action.
  g_dbus_connection_call(bus.get(), name.c_str(), path.c_str(), "org.freedesktop.Application", "ActivateAction",
                         arguments, nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr, action_done_cb, request.release());
}

// Asks the program of `info` over D-Bus to run `action`; `done` has its answer.
void activate_action(GDesktopAppInfo* info, const std::string& desktop_id, const std::string& action,
                     Applications::Launched done) {
  std::string name = desktop_id.ends_with(".desktop") ? desktop_id.substr(0, desktop_id.size() - 8) : desktop_id;
  if (!g_dbus_is_name(name.c_str()) || g_dbus_is_unique_name(name.c_str()))
    return done(std::unexpected(Failure{ErrorCode::LaunchFailed, "nom D-Bus invalide: " + name}));
  auto context = launch_context();
  GText startup_id(g_app_launch_context_get_startup_notify_id(context.get(), G_APP_INFO(info), nullptr));
  auto* request = new ActionRequest{std::move(name), action, std::move(context),
                                    startup_id ? startup_id.get() : "", std::move(done)};
  g_bus_get(G_BUS_TYPE_SESSION, nullptr, action_bus_cb, request);
}

// A launch being prepared on the task pool, then started on the main thread.
struct Launch {
  DesktopFile entry;
  std::vector<std::string> uris;
  std::string action;  // empty for the program itself
  Applications::Launched done;
  KeyFilePtr keys;
  // What GIO starts; none when GIO's lists are not sound: then by hand.
  RefPtr<GDesktopAppInfo> info;
  bool by_bus = false;  // the action is the program's own to run
  Status prepared;
};

// Off the main thread: the entry's file read, and GIO's GDesktopAppInfo of
// it made, which reads GIO's lists (its lock held) first. GIO activates a
// D-Bus program by its file's name and tells the desktop which file it
// started, so it opens that file again, just read here and found sound.
void prepare(Launch& job) {
  job.keys = entry_keys(job.entry);
  if (!job.keys) return void(job.prepared = fail("programme introuvable"));
  std::string group = job.action.empty() ? G_KEY_FILE_DESKTOP_GROUP : "Desktop Action " + job.action;
  if (!job.action.empty() && !g_key_file_has_group(job.keys.get(), group.c_str()))
    return void(job.prepared = fail("programme introuvable"));
  if (!gio_lists_sound()) return;
  auto info = take_ref(g_desktop_app_info_new_from_filename(job.entry.path.c_str()));
  if (!info) return void(job.prepared = fail("programme introuvable"));
  if (job.action.empty()) {
    job.info = std::move(info);
    return;
  }
  const gchar* const* actions = g_desktop_app_info_list_actions(info.get());
  if (!actions || !g_strv_contains(actions, job.action.c_str())) return void(job.prepared = fail("programme introuvable"));
  // The program runs the action itself; no process of ours is started.
  job.by_bus = g_desktop_app_info_get_boolean(info.get(), "DBusActivatable");
  if (job.by_bus) {
    job.info = std::move(info);
    return;
  }
  // GIO spawns an action's command line with neither a child setup nor a
  // callback with the PID: no session nor scope of its own. So the entry is
  // started as itself with the action's command line in place of its own,
  // everything else (Path, Terminal, startup notification) as it is.
  GText exec(g_key_file_get_string(job.keys.get(), group.c_str(), "Exec", nullptr));
  if (!exec || !*exec.get()) return void(job.prepared = fail("programme introuvable"));
  KeyFilePtr stand_in_keys(g_key_file_new());
  gsize length = 0;
  GText data(g_key_file_to_data(job.keys.get(), &length, nullptr));
  if (!data || !g_key_file_load_from_data(stand_in_keys.get(), data.get(), length, G_KEY_FILE_KEEP_TRANSLATIONS, nullptr))
    return void(job.prepared = fail("programme introuvable"));
  g_key_file_set_string(stand_in_keys.get(), G_KEY_FILE_DESKTOP_GROUP, G_KEY_FILE_DESKTOP_KEY_EXEC, exec.get());
  job.info = take_ref(g_desktop_app_info_new_from_keyfile(stand_in_keys.get()));
  if (!job.info) job.prepared = fail("programme introuvable");
}

// On the main thread: the display's launch context is GTK's.
Status start(Launch& job) {
  if (!job.prepared) return job.prepared;
  std::string group = job.action.empty() ? G_KEY_FILE_DESKTOP_GROUP : "Desktop Action " + job.action;
  if (!job.info) return spawn_entry(job.keys.get(), group.c_str(), job.entry, job.uris);
  return launch_info(job.info.get(), job.entry.id, job.uris);
}

void prepare_thread_cb(GTask* task, gpointer, gpointer data, GCancellable*) noexcept {
  try {
    prepare(*static_cast<Launch*>(data));
  } catch (...) {
    static_cast<Launch*>(data)->prepared = fail("programme introuvable");
  }
  g_task_return_boolean(task, TRUE);
}

void prepared_cb(GObject*, GAsyncResult* result, gpointer) noexcept {
  auto& job = *static_cast<Launch*>(g_task_get_task_data(G_TASK(result)));
  try {
    // The program answers for its own action, once it has run it.
    if (job.prepared && job.by_bus) return activate_action(job.info.get(), job.entry.id, job.action, std::move(job.done));
    Status started = start(job);
    if (started) return job.done({});
    job.done(std::unexpected(Failure{ErrorCode::LaunchFailed, started.error()}));
  } catch (...) {
    // A reply that could not be given settles itself when dropped.
  }
}

void launch_on_pool(Launch* job) {
  auto task = take_ref(g_task_new(nullptr, nullptr, prepared_cb, nullptr));
  g_task_set_task_data(task.get(), job, [](gpointer data) { delete static_cast<Launch*>(data); });
  // The task keeps itself alive until its answer is delivered.
  g_task_run_in_thread(task.get(), prepare_thread_cb);
}

} // namespace

RefPtr<GIcon> desktop_file_icon(const DesktopFile& entry) {
  KeyFilePtr keys = entry_keys(entry);
  if (!keys) return nullptr;
  GText icon(g_key_file_get_locale_string(keys.get(), G_KEY_FILE_DESKTOP_GROUP, "Icon", nullptr, nullptr));
  if (!icon || !*icon.get()) return nullptr;
  if (g_path_is_absolute(icon.get())) {
    auto file = take_ref(g_file_new_for_path(icon.get()));
    return take_ref(g_file_icon_new(file.get()));
  }
  // As the menus read it: a name, without an image file's extension.
  std::string name = icon.get();
  for (const char* extension : {".png", ".xpm", ".svg"})
    if (name.ends_with(extension)) name.resize(name.size() - std::strlen(extension));
  return take_ref(g_themed_icon_new(name.c_str()));
}

void launch_desktop_entry(const DesktopFile& entry, const std::vector<std::string>& uris, Applications::Started done) {
  Applications::Launched told = [done = std::move(done)](std::expected<void, Failure> started) mutable {
    if (!started) return done(fail(std::move(started.error().message)));
    done({});
  };
  launch_on_pool(new Launch{entry, uris, {}, std::move(told), nullptr, nullptr, false, {}});
}

void launch_desktop_action(const DesktopFile& entry, const std::string& action, Applications::Launched done) {
  launch_on_pool(new Launch{entry, {}, action, std::move(done), nullptr, nullptr, false, {}});
}

DesktopApplications::DesktopApplications() : icons_(std::make_unique<IconCache>()) {}
DesktopApplications::~DesktopApplications() = default;

void DesktopApplications::icon_png(const DesktopFile& entry, int size, int scale, IconDone done) {
  icons_->png(entry, size, scale, std::move(done));
}

} // namespace pellix::shell
