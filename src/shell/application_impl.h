// What the parts of Application share: the GTK application, the windows and
// the services, and the state of its start and end. Private to the
// application's own files.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <memory>
#include <string>
#include <vector>

#include "core/glib_ptr.h"
#include "shell/application.h"
#include "shell/desktop_applications.h"
#include "shell/desktop_opener.h"
#include "shell/thread_tasks.h"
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
  // The command line's options, alive as long as GApplication reads them.
  std::vector<GOptionEntry> options;
  std::string start_error;
  int exit_code = 0;
  bool started = false;
  bool running = false;
  bool quitting = false;
  BarState bar_state = BarState::NotRevealed;
};

} // namespace pellix::shell
