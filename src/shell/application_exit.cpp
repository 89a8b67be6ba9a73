// The end of the program: gone from the screen at once, and the loop and
// the process end only once what the pages stored is safe.
#include <gtk/gtk.h>

#include <cstdlib>
#include <cstring>

#include <unistd.h>

#include "shell/application_impl.h"
#include "shell/automation.h"

namespace pellix::shell {

namespace {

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
    flush->timeout_.start(2000, [held = flush->ref()] { held->timed_out(); });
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
      timeout_.stop();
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

  // Gives back the reference the timer was given.
  void timed_out() noexcept {
    finish();
    unref();
  }

  GApplication* app_;
  int refs_ = 1;
  int pending_ = 0;
  OneShotTimer timeout_;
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

void Application::wind_down() {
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
}

} // namespace pellix::shell
