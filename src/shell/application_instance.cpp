// The one instance on the session bus: options checked before anything
// starts, the command lines and activations it is handed, and its actions.
#include <gtk/gtk.h>

#include <cerrno>
#include <cstdio>

#include <unistd.h>

#include "core/product.h"
#include "shell/application_impl.h"
#include "shell/backend.h"

namespace pellix::shell {

namespace {

// The one action asked on a command line, "" for none; "?" when several are.
std::string requested_action(const std::vector<AppAction>& actions, GVariantDict* options) {
  std::string found;
  for (const auto& action : actions) {
    if (!g_variant_dict_contains(options, action.name.c_str())) continue;
    if (!found.empty()) return "?";
    found = action.name;
  }
  return found;
}

// "--show, --hide and --quit"
std::string option_list(const std::vector<AppAction>& actions) {
  std::string text;
  for (std::size_t i = 0; i < actions.size(); ++i) {
    if (i > 0) text += i + 1 == actions.size() ? " and " : ", ";
    text += "--" + actions[i].name;
  }
  return text;
}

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

} // namespace

struct Application::Instance {
  static gint local_options_cb(GApplication* gapp, GVariantDict* options, gpointer self) noexcept {
    if (g_variant_dict_contains(options, "version")) {
      std::printf("%s %s\n", kPackageName, kProductVersion);
      return 0;
    }
    auto& app = *static_cast<Application*>(self);
    std::string action = requested_action(app.actions_, options);
    if (action == "?") {
      std::fprintf(stderr, "%s: give only one of %s\n", kPackageName, option_list(app.actions_).c_str());
      return 2;
    }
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
    if (!g_application_get_is_remote(gapp) && app.needs_running(action)) {
      std::printf("%s: not running, nothing to %s\n", kPackageName, action.c_str());
      return 0;
    }
    return -1;
  }

  static gint command_line_cb(GApplication*, GApplicationCommandLine* line, gpointer self) noexcept {
    auto& app = *static_cast<Application*>(self);
    GVariantDict* options = g_application_command_line_get_options_dict(line);
    std::string action = requested_action(app.actions_, options);
    bool at_login = g_variant_dict_contains(options, "autostart");
    if (!app.impl_->started) {
      if (app.needs_running(action)) return 0;  // asked while this instance was ending
      if (!app.start(at_login)) {
        g_application_command_line_printerr(line, "%s\n", app.impl_->start_error.c_str());
        return 1;
      }
      return 0;
    }
    // A login start finding us already running has nothing to ask.
    if (at_login && action.empty()) return 0;
    app.on_action_(app, action.empty() ? "show" : action);
    return 0;
  }

  // A D-Bus activation (the desktop entry is activatable): start, or show.
  static void activate_cb(GApplication*, gpointer self) noexcept {
    auto& app = *static_cast<Application*>(self);
    if (!app.impl_->started)
      (void)app.start(false);
    else
      app.on_action_(app, "show");
  }

  static void action_cb(GSimpleAction* action, GVariant*, gpointer self) noexcept {
    auto& app = *static_cast<Application*>(self);
    std::string name = g_action_get_name(G_ACTION(action));
    if (app.impl_->started)
      app.on_action_(app, name);
    else if (!app.needs_running(name))
      (void)app.start(false);
  }
};

bool Application::needs_running(const std::string& action) const {
  for (const auto& known : actions_)
    if (known.name == action) return known.needs_running;
  return false;
}

void Application::listen(GApplication* gapp) {
  // Each action is an option of the same name, before those of the start itself.
  auto& options = impl_->options;
  for (const auto& action : actions_)
    options.push_back({action.name.c_str(), 0, 0, G_OPTION_ARG_NONE, nullptr, action.help.c_str(), nullptr});
  options.push_back({"autostart", 0, 0, G_OPTION_ARG_NONE, nullptr, "Started at login: no splash", nullptr});
  options.push_back({"version", 0, 0, G_OPTION_ARG_NONE, nullptr, "Print the version and exit", nullptr});
  options.push_back({nullptr, 0, 0, G_OPTION_ARG_NONE, nullptr, nullptr, nullptr});
  g_application_add_main_option_entries(gapp, options.data());
  if (!config_.help_summary.empty()) g_application_set_option_context_summary(gapp, config_.help_summary.c_str());
  if (!config_.help_footer.empty()) g_application_set_option_context_description(gapp, config_.help_footer.c_str());
  g_signal_connect(gapp, "handle-local-options", G_CALLBACK(Instance::local_options_cb), this);
  g_signal_connect(gapp, "command-line", G_CALLBACK(Instance::command_line_cb), this);
  g_signal_connect(gapp, "activate", G_CALLBACK(Instance::activate_cb), this);
  for (const auto& known : actions_) {
    auto action = take_ref(g_simple_action_new(known.name.c_str(), nullptr));
    g_signal_connect(action.get(), "activate", G_CALLBACK(Instance::action_cb), this);
    g_action_map_add_action(G_ACTION_MAP(gapp), G_ACTION(action.get()));
  }
}

} // namespace pellix::shell
