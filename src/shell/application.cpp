#include "shell/application.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <unistd.h>

#include "shell/automation.h"
#include "shell/backend.h"
#include "shell/bridge_script.h"
#include "core/glib_ptr.h"
#include "core/config_home.h"
#include "shell/icon_file.h"
#include "shell/desktop_applications.h"
#include "shell/scheme.h"
#include "shell/desktop_opener.h"
#include "shell/thread_tasks.h"
#include "core/product.h"
#include "shell/tray.h"
#include "shell/tray_host_watch.h"
#include "shell/web_window.h"

namespace pellix::shell {

struct Application::Impl {
  // Declared first so that it goes last: the windows belong to it.
  RefPtr<GtkApplication> gtk_app;
  RefPtr<WebKitWebContext> context;
  RefPtr<GdkPixbuf> icon;
  // Kept in creation order for the clean-up at exit.
  std::vector<std::unique_ptr<WebWindow>> windows;
  std::unique_ptr<Tray> tray;
  std::unique_ptr<TrayHostWatch> tray_host;
  DesktopOpener opener;
  DesktopApplications applications;
  ThreadTasks tasks;
  const std::function<Status(Application&)>* setup = nullptr;
  std::string token;
  // The command line, for a start again from the beginning.
  char** argv = nullptr;
  std::string start_error;
  int exit_code = 0;
  bool started = false;
  bool running = false;
  bool quitting = false;
  BarState bar_state = BarState::NotRevealed;
};

namespace {

// The requests a running instance answers; each is also a command-line
// option of the same name.
constexpr const char* kActions[] = {"show", "hide", "toggle", "quit", "focus"};

const GOptionEntry kOptions[] = {
    {"show", 0, 0, G_OPTION_ARG_NONE, nullptr, "Show the bar (the default)", nullptr},
    {"hide", 0, 0, G_OPTION_ARG_NONE, nullptr, "Hide the bar", nullptr},
    {"toggle", 0, 0, G_OPTION_ARG_NONE, nullptr, "Show the bar if hidden, hide it otherwise", nullptr},
    {"focus", 0, 0, G_OPTION_ARG_NONE, nullptr, "Show the bar and give it the keyboard", nullptr},
    {"quit", 0, 0, G_OPTION_ARG_NONE, nullptr, "End the running instance", nullptr},
    {"autostart", 0, 0, G_OPTION_ARG_NONE, nullptr, "Started at login: no splash", nullptr},
    {"version", 0, 0, G_OPTION_ARG_NONE, nullptr, "Print the version and exit", nullptr},
    {nullptr, 0, 0, G_OPTION_ARG_NONE, nullptr, nullptr, nullptr},
};

// The one action asked on a command line, "" for none; "?" when several are.
std::string requested_action(GVariantDict* options) {
  std::string found;
  for (const char* action : kActions) {
    if (!g_variant_dict_contains(options, action)) continue;
    if (!found.empty()) return "?";
    found = action;
  }
  return found;
}

// Actions that only make sense for an instance that already runs.
bool needs_running(const std::string& action) { return action == "hide" || action == "quit"; }

// Whether an instance holds the application's name on the session bus:
// a start that will only hand its command line over opens no display.
bool instance_running(const std::string& identifier) {
  GErrorOut error;
  auto bus = take_ref(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, error.out()));
  if (!bus) return false;
  VariantPtr answer(g_dbus_connection_call_sync(
      bus.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
      g_variant_new("(s)", identifier.c_str()), G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr,
      nullptr));
  gboolean owned = FALSE;
  if (answer) g_variant_get(answer.get(), "(b)", &owned);
  return owned;
}

// Directories named after the identifier, following the XDG rules.
std::string user_dir(const char* base, const std::string& identifier) {
  GText path(g_build_filename(base, identifier.c_str(), nullptr));
  return path.get();
}

// Whether a WebKit process started by this one still runs. Our own
// children only, by name: programs the bar started are children too, and
// must not hold its end up.
bool web_process_running(const char* prefix) {
  bool found = false;
  DirPtr dir(g_dir_open("/proc", 0, nullptr));
  if (!dir) return false;
  const long self = static_cast<long>(getpid());
  while (const char* entry = g_dir_read_name(dir.get())) {
    if (!g_ascii_isdigit(entry[0])) continue;
    std::string path = std::string("/proc/") + entry + "/stat";
    gchar* text = nullptr;
    gsize length = 0;
    if (!g_file_get_contents(path.c_str(), &text, &length, nullptr)) continue;
    GText held(text);
    std::string stat(text, length);
    // "pid (name) state ppid ...": the name may hold spaces and parentheses.
    auto open = stat.find('('), close = stat.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close + 4 > stat.size()) continue;
    char state = stat[close + 2];
    long parent = std::strtol(stat.c_str() + close + 4, nullptr, 10);
    if (parent == self && state != 'Z' && stat.compare(open + 1, std::strlen(prefix), prefix) == 0) {
      found = true;
      break;
    }
  }
  return found;
}

// Until no process of ours whose name starts with `prefix` runs, or the
// monotonic clock passes `deadline`; the loop keeps turning meanwhile.
void wait_for_web_processes(const char* prefix, gint64 deadline) {
  while (web_process_running(prefix) && g_get_monotonic_time() < deadline) {
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    g_usleep(10000);
  }
}

gboolean run_posted_cb(gpointer data) noexcept {
  auto* work = static_cast<std::function<void()>*>(data);
  try {
    (*work)();
  } catch (...) {
    // A posted job has nobody to report to; it must not take the loop down.
  }
  return G_SOURCE_REMOVE;
}

void delete_posted(gpointer data) noexcept { delete static_cast<std::function<void()>*>(data); }

} // namespace

// The GApplication side: options checked before anything starts, command
// lines and activations of the one instance, and its actions.
struct Application::Instance {
  static gint local_options_cb(GApplication* gapp, GVariantDict* options, gpointer self) noexcept {
    if (g_variant_dict_contains(options, "version")) {
      std::printf("%s %s\n", kPackageName, kProductVersion);
      return 0;
    }
    std::string action = requested_action(options);
    if (action == "?") {
      std::fprintf(stderr, "%s: give only one of --show, --hide, --toggle, --focus and --quit\n", kPackageName);
      return 2;
    }
    auto& app = *static_cast<Application*>(self);
    bool forwarding = instance_running(app.config_.identifier);
    if (!forwarding) {
      // The back end is chosen once, before GTK opens a display.
      select_backend();
      // GtkApplication opens the display as the instance registers; checked
      // here first, a missing display is an error message and not an abort.
      if (!gtk_init_check(nullptr, nullptr)) {
        std::fprintf(stderr, "%s: cannot open the display\n", kPackageName);
        return 1;
      }
      // The class part of WM_CLASS, which docks match with the desktop entry;
      // GTK's own initialisation sets it, so it is set after.
      gdk_set_program_class(app.config_.identifier.c_str());
    }
    GErrorOut error;
    if (!g_application_register(gapp, nullptr, error.out())) {
      std::fprintf(stderr, "%s: %s\n", kPackageName, error.message());
      return 1;
    }
    if (forwarding && !g_application_get_is_remote(gapp)) {
      // The running instance ended in between, and GTK opened a display
      // of its own choosing as this one became the instance: start again
      // from the beginning, as the only instance.
      execv("/proc/self/exe", app.impl_->argv);
      std::fprintf(stderr, "%s: cannot start again: %s\n", kPackageName, g_strerror(errno));
      return 1;
    }
    if (GDBusConnection* bus = g_application_get_dbus_connection(gapp))
      // GLib ends the process when the session bus goes away: the bar stays.
      g_dbus_connection_set_exit_on_close(bus, FALSE);
    else
      std::fprintf(stderr, "%s: no session bus: a second start will open a second bar\n", kPackageName);
    if (!g_application_get_is_remote(gapp) && needs_running(action)) {
      std::printf("%s: not running, nothing to %s\n", kPackageName, action.c_str());
      return 0;
    }
    return -1;
  }

  static gint command_line_cb(GApplication*, GApplicationCommandLine* line, gpointer self) noexcept {
    auto& app = *static_cast<Application*>(self);
    GVariantDict* options = g_application_command_line_get_options_dict(line);
    std::string action = requested_action(options);
    bool at_login = g_variant_dict_contains(options, "autostart");
    if (!app.impl_->started) {
      if (needs_running(action)) return 0;  // asked while this instance was ending
      if (!app.start(at_login)) {
        g_application_command_line_printerr(line, "%s\n", app.impl_->start_error.c_str());
        return 1;
      }
      return 0;
    }
    // A login start finding us already running has nothing to ask.
    if (at_login && action.empty()) return 0;
    app.actions_(app, action.empty() ? "show" : action);
    return 0;
  }

  // A D-Bus activation (the desktop entry is activatable): start, or show.
  static void activate_cb(GApplication*, gpointer self) noexcept {
    auto& app = *static_cast<Application*>(self);
    if (!app.impl_->started)
      (void)app.start(false);
    else
      app.actions_(app, "show");
  }

  static void action_cb(GSimpleAction* action, GVariant*, gpointer self) noexcept {
    auto& app = *static_cast<Application*>(self);
    std::string name = g_action_get_name(G_ACTION(action));
    if (app.impl_->started)
      app.actions_(app, name);
    else if (!needs_running(name))
      (void)app.start(false);
  }
};

Application::Application(AppConfig config, InvokeHandler invoke, ActionHandler actions)
    : config_(std::move(config)), invoke_(std::move(invoke)), actions_(std::move(actions)),
      impl_(std::make_unique<Impl>()) {}

Application::~Application() = default;

void Application::post_to_main(std::function<void()> work) {
  g_idle_add_full(G_PRIORITY_DEFAULT, run_posted_cb, new std::function<void()>(std::move(work)), delete_posted);
}

void Application::after(std::chrono::milliseconds delay, std::function<void()> work) {
  g_timeout_add_full(G_PRIORITY_DEFAULT, static_cast<guint>(delay.count()), run_posted_cb,
                     new std::function<void()>(std::move(work)), delete_posted);
}

void Application::invoke(Window* caller, const std::string& name, const Json& args, Reply reply) {
  invoke_(*this, caller, name, args, std::move(reply));
}

Result<int> Application::run(int argc, char** argv, const std::function<Status(Application&)>& setup) {
  impl_->argv = argv;
  impl_->setup = &setup;
  impl_->gtk_app = take_ref(gtk_application_new(config_.identifier.c_str(), G_APPLICATION_HANDLES_COMMAND_LINE));
  GApplication* gapp = G_APPLICATION(impl_->gtk_app.get());
  g_application_add_main_option_entries(gapp, kOptions);
  if (!config_.help_summary.empty()) g_application_set_option_context_summary(gapp, config_.help_summary.c_str());
  if (!config_.help_footer.empty()) g_application_set_option_context_description(gapp, config_.help_footer.c_str());
  g_signal_connect(gapp, "handle-local-options", G_CALLBACK(Instance::local_options_cb), this);
  g_signal_connect(gapp, "command-line", G_CALLBACK(Instance::command_line_cb), this);
  g_signal_connect(gapp, "activate", G_CALLBACK(Instance::activate_cb), this);
  for (const char* name : kActions) {
    auto action = take_ref(g_simple_action_new(name, nullptr));
    g_signal_connect(action.get(), "activate", G_CALLBACK(Instance::action_cb), this);
    g_action_map_add_action(G_ACTION_MAP(gapp), G_ACTION(action.get()));
  }

  int status = g_application_run(gapp, argc, argv);
  impl_->running = false;

  // End of the loop: the tray goes first, then the windows.
  stop_automation();
  impl_->tray.reset();
  impl_->tray_host.reset();
  impl_->windows.clear();
  // The views went with their windows, and their web processes end once
  // they have handed what their pages stored to WebKit's network process;
  // that one goes with the context, writing the storage to disk on its way
  // out. Our own end would cut both short.
  // A process that hangs holds the end up four seconds at most.
  const gint64 deadline = g_get_monotonic_time() + 4 * G_USEC_PER_SEC;
  wait_for_web_processes("WebKitWebProces", deadline);
  impl_->context.reset();
  wait_for_web_processes("WebKit", deadline);
  if (!impl_->start_error.empty()) return fail(impl_->start_error);
  return impl_->started ? impl_->exit_code : status;
}

Status Application::start(bool at_login) {
  impl_->started = true;
  auto started = start_windows(at_login);
  if (!started) {
    impl_->start_error = started.error();
    g_application_quit(G_APPLICATION(impl_->gtk_app.get()));
    return started;
  }
  // The instance lives until it is asked to end, not as long as a window.
  g_application_hold(G_APPLICATION(impl_->gtk_app.get()));
  impl_->running = true;
  return {};
}

Status Application::start_windows(bool at_login) {
  GText token(g_uuid_string_random());
  impl_->token = token.get();
  impl_->tray_host = std::make_unique<TrayHostWatch>(g_application_get_dbus_connection(
      G_APPLICATION(impl_->gtk_app.get())));

  std::string data_dir = user_dir(g_get_user_data_dir(), config_.identifier);
  std::string cache_dir = user_dir(g_get_user_cache_dir(), config_.identifier);
  auto data_manager = take_ref(webkit_website_data_manager_new("base-data-directory", data_dir.c_str(),
                                                               "base-cache-directory", cache_dir.c_str(), nullptr));
  // The web process checks its own footprint by reading /proc/self/smaps,
  // about 10 ms of CPU each time, every 30 s by default. Our pages are fixed
  // and small: every 5 minutes is enough to notice a leak.
  Owned<WebKitMemoryPressureSettings, webkit_memory_pressure_settings_free> pressure(
      webkit_memory_pressure_settings_new());
  webkit_memory_pressure_settings_set_poll_interval(pressure.get(), 300);
  impl_->context = take_ref(WEBKIT_WEB_CONTEXT(g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "website-data-manager",
                                                            data_manager.get(), "memory-pressure-settings",
                                                            pressure.get(), nullptr)));
  WebKitWebContext* context = impl_->context.get();
  // A small, always-on window of local pages: keep no page cache.
  webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  register_page_scheme(context, config_.scheme, config_.resource_root);

  if (!config_.icon_resource.empty()) {
    // Decoded as the PNG it is: gdk-pixbuf's own guess needs the shared
    // MIME database. The windows and the bar work without their icon.
    GErrorOut error;
    BytesPtr bytes(g_resources_lookup_data(config_.icon_resource.c_str(), G_RESOURCE_LOOKUP_FLAGS_NONE, error.out()));
    Result<RefPtr<GdkPixbuf>> icon = fail(error.text("icon"));
    if (bytes) {
      gsize size = 0;
      const auto* data = static_cast<const char*>(g_bytes_get_data(bytes.get(), &size));
      icon = image_of_type(std::string_view(data, size), "png");
    }
    if (icon)
      impl_->icon = std::move(*icon);
    else
      std::fprintf(stderr, "icon: %s\n", icon.error().c_str());
  }

  std::string origin = config_.scheme + "://localhost";
  std::string script = bridge_script(impl_->token);
  // Every page runs in the first one's web process: the splash would
  // otherwise start a second process of its own, about half a second of CPU
  // taken from the bar page's start on two cores, for a page shown 3 s.
  WebKitWebView* first_view = nullptr;
  for (const auto& wc : config_.windows) {
    if (at_login && !wc.at_login) continue;
    auto window = std::make_unique<WebWindow>(*this, wc, context, origin, script, impl_->token, impl_->icon.get(),
                                              first_view);
    if (!first_view) first_view = window->view();
    // Known to the desktop as ours (its application id on Wayland, the
    // session's window list), while our own list decides when we end.
    gtk_window_set_application(window->gtk_window(), impl_->gtk_app.get());
    window->load(origin + "/" + wc.page);
    if (wc.visible) {
      gtk_widget_show(GTK_WIDGET(window->gtk_window()));
      if (wc.focused) gtk_window_present(window->gtk_window());
    }
    impl_->windows.push_back(std::move(window));
  }
  if (impl_->windows.empty()) return fail("no window to show");

  if (auto ready = (*impl_->setup)(*this); !ready) return fail("Failed to setup app: " + ready.error());
  std::string automation_error;
  if (!start_automation(
          [this](const std::string& label) {
            for (auto& w : impl_->windows)
              if (w->label() == label && !w->closing()) return w->view();
            return static_cast<WebKitWebView*>(nullptr);
          },
          &automation_error))
    return fail(automation_error);
  return {};
}

Window* Application::window(const std::string& label) {
  for (auto& w : impl_->windows)
    if (w->label() == label && !w->closing()) return w.get();
  return nullptr;
}

void Application::forget_window(const std::string& label) {
  auto& list = impl_->windows;
  for (auto it = list.begin(); it != list.end(); ++it) {
    if ((*it)->label() == label) {
      // Destroyed from inside its own "destroy" handler: free it later.
      WebWindow* gone = it->release();
      list.erase(it);
      post_to_main([gone] { delete gone; });
      break;
    }
  }
  if (list.empty() && impl_->running) exit(0);
}

namespace {

// What a page stored reaches the disk through WebKit's network process:
// the page's web process sends each write there as a message of its own,
// without waiting, and ends when its views go, whatever it has not sent
// yet. So before the loop ends, each page opens its session storage, which
// our pages never use (keep it so): that first opening waits for the
// network process's answer, asked on the same connection after every write
// before it, so once the script has answered, those writes are there.
// (After the loop, the network process writes them to disk as it ends.)
// A page that does not answer holds the exit up for two seconds at most.
class StorageFlush {
public:
  static void start(GApplication* app, const std::vector<WebKitWebView*>& views) {
    auto* flush = new StorageFlush(app);
    flush->pending_ = static_cast<int>(views.size());
    flush->timeout_.reset(g_timeout_add(2000, timeout_cb, flush->ref()));
    for (WebKitWebView* view : views)
      webkit_web_view_evaluate_javascript(view, kBarrier, -1, nullptr, nullptr, nullptr, script_done_cb, flush->ref());
    if (views.empty()) flush->finish();
    flush->unref();
  }

private:
  static constexpr const char* kBarrier = "try { sessionStorage.length; } catch (e) {} 0";

  explicit StorageFlush(GApplication* app) : app_(app) {}
  StorageFlush* ref() {
    ++refs_;
    return this;
  }
  void unref() {
    if (--refs_ == 0) delete this;
  }

  void finish() {
    if (finished_) return;
    finished_ = true;
    if (timeout_) {
      timeout_.reset();
      unref();
    }
    g_application_quit(app_);
  }

  static void script_done_cb(GObject* view, GAsyncResult* result, gpointer self) noexcept {
    auto* flush = static_cast<StorageFlush*>(self);
    GErrorOut error;
    RefPtr<JSCValue> value = take_ref(webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, error.out()));
    if (--flush->pending_ == 0) flush->finish();
    flush->unref();
  }

  static gboolean timeout_cb(gpointer self) noexcept {
    auto* flush = static_cast<StorageFlush*>(self);
    flush->timeout_.fired();
    flush->finish();
    flush->unref();
    return G_SOURCE_REMOVE;
  }

  GApplication* app_;
  int refs_ = 1;
  int pending_ = 0;
  SourceId timeout_;
  bool finished_ = false;
};

} // namespace

void Application::exit(int code) {
  impl_->exit_code = code;
  if (impl_->running) {
    if (impl_->quitting) return;
    impl_->quitting = true;
    // Gone from the screen at once; the loop ends once storage is safe.
    std::vector<WebKitWebView*> views;
    for (auto& window : impl_->windows) {
      if (!window->gtk_window()) continue;
      gtk_widget_hide(GTK_WIDGET(window->gtk_window()));
      views.push_back(window->view());
    }
    StorageFlush::start(G_APPLICATION(impl_->gtk_app.get()), views);
    return;
  }
  // No loop to deliver the request to: clean up and end at once.
  impl_->tray.reset();
  std::_Exit(code);
}

Result<std::string> Application::config_dir() {
  auto home = user_config_home();
  if (!home) return fail(home.error());
  return *home + "/" + config_.identifier;
}

Opener& Application::opener() { return impl_->opener; }
Applications& Application::applications() { return impl_->applications; }
Tasks& Application::tasks() { return impl_->tasks; }

BarState Application::bar_state() const { return impl_->bar_state; }
void Application::set_bar_state(BarState state) { impl_->bar_state = state; }

bool Application::tray_host_available() const { return impl_->tray_host && impl_->tray_host->available(); }

Status Application::create_tray(TrayConfig tray) {
  if (!impl_->icon) return fail("icône d'application manquante dans la config");
  auto made = Tray::create(std::move(tray), impl_->icon.get(), config_.identifier);
  if (!made) return fail(made.error());
  impl_->tray = std::move(*made);
  return {};
}

} // namespace pellix::shell
