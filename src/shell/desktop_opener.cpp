/*
 * Passes a URL to xdg-open only when judge_url returns Open for it as a link, and starts the
 * program without waiting for it to end.
 */
#include "shell/desktop_opener.h"

#include <gio/gio.h>

#include "core/glib_ptr.h"
#include "core/url_policy.h"
#include "shell/process_environment.h"

namespace pellix::shell {

namespace {

void reap_cb(GPid pid, gint, gpointer) noexcept { g_spawn_close_pid(pid); }

} // namespace

Status spawn_detached(const std::vector<std::string>& argv) {
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  GPid pid = 0;
  GErrorOut error;
  auto flags = static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD | G_SPAWN_CHILD_INHERITS_STDIN);
  GStrv environment(user_environment());
  bool started = g_spawn_async(nullptr, args.data(), environment.get(), flags, nullptr, nullptr, &pid, error.out());
  if (!started) return fail(error.message());
  // G_SPAWN_DO_NOT_REAP_CHILD leaves the child to us: without this watch it would stay a zombie
  // once ended. The watch fires only while the default main context is being run.
  g_child_watch_add(pid, reap_cb, nullptr);
  return {};
}

Status DesktopOpener::open_url(const std::string& url) {
  if (judge_url(url, UrlRoad::Link) != UrlVerdict::Open) return fail("schéma non autorisé par l'ouvreur: " + url.substr(0, url.find(':')));
  return spawn_detached({"xdg-open", url});
}

} // namespace pellix::shell
