#include "shell/application.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstdlib>

#include "shell/automation.h"
#include "shell/backend.h"
#include "shell/bridge_script.h"
#include "shell/glib_ptr.h"
#include "shell/launcher.h"
#include "shell/scheme.h"
#include "shell/services.h"
#include "shell/tray.h"
#include "shell/web_window.h"

namespace pellix::shell {

struct Application::Impl {
  RefPtr<WebKitWebContext> context;
  RefPtr<GdkPixbuf> icon;
  // Kept in creation order for the clean-up at exit.
  std::vector<std::unique_ptr<WebWindow>> windows;
  std::unique_ptr<Tray> tray;
  DesktopOpener opener;
  DesktopApplications applications;
  ThreadTasks tasks;
  std::string token;
  int exit_code = 0;
  bool running = false;
};

namespace {

// Directories named after the identifier, following the XDG rules.
std::string user_dir(const char* base, const std::string& identifier) {
  GString_ path(g_build_filename(base, identifier.c_str(), nullptr));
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

Application::Application(AppConfig config, InvokeHandler invoke)
    : config_(std::move(config)), invoke_(std::move(invoke)), impl_(std::make_unique<Impl>()) {}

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

Result<int> Application::run(const std::function<Status(Application&)>& setup) {
  select_backend();
  if (!gtk_init_check(nullptr, nullptr)) return fail("Failed to initialize gtk backend!");

  GString_ token(g_uuid_string_random());
  impl_->token = token.get();

  std::string data_dir = user_dir(g_get_user_data_dir(), config_.identifier);
  std::string cache_dir = user_dir(g_get_user_cache_dir(), config_.identifier);
  auto data_manager = take_ref(webkit_website_data_manager_new("base-data-directory", data_dir.c_str(),
                                                               "base-cache-directory", cache_dir.c_str(), nullptr));
  // The web process checks its own footprint by reading /proc/self/smaps,
  // about 10 ms of CPU each time, every 30 s by default. Our pages are fixed
  // and small: every 5 minutes is enough to notice a leak.
  WebKitMemoryPressureSettings* pressure = webkit_memory_pressure_settings_new();
  webkit_memory_pressure_settings_set_poll_interval(pressure, 300);
  impl_->context = take_ref(WEBKIT_WEB_CONTEXT(g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "website-data-manager",
                                                            data_manager.get(), "memory-pressure-settings", pressure,
                                                            nullptr)));
  webkit_memory_pressure_settings_free(pressure);
  WebKitWebContext* context = impl_->context.get();
  // A small, always-on window of local pages: keep no page cache.
  webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  register_page_scheme(context, config_.scheme, config_.resource_root);

  if (!config_.icon_resource.empty()) {
    GErrorOut error;
    impl_->icon = take_ref(gdk_pixbuf_new_from_resource(config_.icon_resource.c_str(), error.out()));
    if (!impl_->icon) return fail(error.text("icon"));
  }

  std::string origin = config_.scheme + "://localhost";
  std::string script = bridge_script(impl_->token);
  for (const auto& wc : config_.windows) {
    auto window = std::make_unique<WebWindow>(*this, wc, context, origin, script, impl_->token, impl_->icon.get());
    window->load(origin + "/" + wc.page);
    if (wc.visible) {
      gtk_widget_show(GTK_WIDGET(window->gtk_window()));
      if (wc.focused) gtk_window_present(window->gtk_window());
    }
    impl_->windows.push_back(std::move(window));
  }

  if (auto ready = setup(*this); !ready) return fail("Failed to setup app: " + ready.error());
  std::string automation_error;
  if (!start_automation(
          [this](const std::string& label) {
            auto* w = dynamic_cast<WebWindow*>(window(label));
            return w ? w->view() : nullptr;
          },
          &automation_error))
    return fail(automation_error);

  impl_->running = true;
  if (!impl_->windows.empty()) gtk_main();
  impl_->running = false;

  // End of the loop: the tray goes first, then the windows.
  impl_->tray.reset();
  impl_->windows.clear();
  return impl_->exit_code;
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

void Application::exit(int code) {
  impl_->exit_code = code;
  if (impl_->running && gtk_main_level() > 0) {
    gtk_main_quit();
    return;
  }
  // No loop to deliver the request to: clean up and end at once.
  impl_->tray.reset();
  std::_Exit(code);
}

Result<std::string> Application::config_dir() {
  const char* xdg = g_getenv("XDG_CONFIG_HOME");
  std::string home;
  if (xdg && xdg[0] == '/') {
    home = xdg;
  } else {
    const char* h = g_getenv("HOME");
    if (!h || !*h) h = g_get_home_dir();
    if (!h || h[0] != '/') return fail("unknown path");
    home = std::string(h) + "/.config";
  }
  return home + "/" + config_.identifier;
}

Opener& Application::opener() { return impl_->opener; }
Applications& Application::applications() { return impl_->applications; }
Tasks& Application::tasks() { return impl_->tasks; }

bool Application::has_default_icon() const { return impl_->icon != nullptr; }

Status Application::create_tray(TrayConfig tray) {
  if (!impl_->icon) return fail("icône d'application manquante dans la config");
  auto made = Tray::create(std::move(tray), impl_->icon.get(), config_.identifier);
  if (!made) return fail(made.error());
  impl_->tray = std::move(*made);
  return {};
}

} // namespace pellix::shell
