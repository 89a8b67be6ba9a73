#include "shell/application.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>

#include "shell/application_impl.h"
#include "shell/automation.h"
#include "shell/bridge_script.h"
#include "core/glib_ptr.h"
#include "core/config_home.h"
#include "shell/icon_file.h"
#include "shell/scheme.h"

namespace pellix::shell {

namespace {

// Directories named after the identifier, following the XDG rules.
std::string user_dir(const char* base, const std::string& identifier) {
  GText path(g_build_filename(base, identifier.c_str(), nullptr));
  return path.get();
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

Application::Application(AppConfig config, InvokeHandler invoke, std::vector<AppAction> actions,
                         ActionHandler on_action)
    : config_(std::move(config)), invoke_(std::move(invoke)), actions_(std::move(actions)),
      on_action_(std::move(on_action)), impl_(std::make_unique<Impl>()) {}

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
  listen(gapp);

  int status = g_application_run(gapp, argc, argv);
  wind_down();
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
  // WebKit reads its folders as UTF-8 text: one whose name is not
  // (XDG_DATA_HOME with a stray byte) would be read as "", and the storage
  // would land in the working folder. Such a run keeps nothing instead.
  bool nameable = GText(g_filename_to_utf8(data_dir.c_str(), -1, nullptr, nullptr, nullptr)) &&
                  GText(g_filename_to_utf8(cache_dir.c_str(), -1, nullptr, nullptr, nullptr));
  if (!nameable)
    std::fprintf(stderr, "pellix-toolbar: dossiers de données illisibles en UTF-8, rien ne sera gardé: %s\n",
                 data_dir.c_str());
  auto data_manager = take_ref(nameable ? webkit_website_data_manager_new("base-data-directory", data_dir.c_str(),
                                                                          "base-cache-directory", cache_dir.c_str(),
                                                                          nullptr)
                                        : webkit_website_data_manager_new_ephemeral());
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
          [this](const std::string& label) { return window(label); }, &automation_error))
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

namespace {

// Run from the build tree, the icon is beside the program (CMake copies it
// to icons/); installed, the desktop's icon theme finds it.
std::string build_tree_icons(const std::string& icon_name) {
  GText exe(g_file_read_link("/proc/self/exe", nullptr));
  if (!exe) return "";
  GText dir(g_path_get_dirname(exe.get()));
  GText icons(g_build_filename(dir.get(), "icons", nullptr));
  GText svg(g_build_filename(icons.get(), (icon_name + ".svg").c_str(), nullptr));
  return g_file_test(svg.get(), G_FILE_TEST_IS_REGULAR) ? icons.get() : "";
}

} // namespace

Status Application::create_tray(TrayConfig tray) {
  std::string theme_path = build_tree_icons(tray.icon_name);
  auto made = Tray::create(std::move(tray), theme_path);
  if (!made) return fail(made.error());
  impl_->tray = std::move(*made);
  return {};
}

void Application::set_tray_texts(const TrayTexts& texts) {
  if (impl_->tray) impl_->tray->set_texts(texts);
}

void Application::set_page_zoom(const std::string& label, double zoom) {
  for (auto& window : impl_->windows)
    if (window->label() == label && webkit_web_view_get_zoom_level(window->view()) != zoom)
      webkit_web_view_set_zoom_level(window->view(), zoom);
}

} // namespace pellix::shell
