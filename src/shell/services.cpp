#include "shell/services.h"

#include <gio/gio.h>

#include "core/glib_ptr.h"
#include "core/url_policy.h"
#include "shell/process_environment.h"

namespace pellix::shell {

namespace {

void reap_cb(GPid pid, gint, gpointer) noexcept { g_spawn_close_pid(pid); }

struct Job {
  std::function<Result<Json>()> work;
  // Settles itself with an error if the task is dropped before it answers.
  Reply done;
  std::optional<Result<Json>> result;
};

void job_thread_cb(GTask* task, gpointer, gpointer data, GCancellable*) noexcept {
  auto* job = static_cast<Job*>(data);
  try {
    job->result = job->work();
  } catch (const std::exception& e) {
    job->result = fail(e.what());
  }
  g_task_return_boolean(task, TRUE);
}

void job_done_cb(GObject*, GAsyncResult* result, gpointer) noexcept {
  auto* job = static_cast<Job*>(g_task_get_task_data(G_TASK(result)));
  try {
    if (job->result) std::move(job->done)(std::move(*job->result));
  } catch (...) {
    // Nothing may end the program from here; the reply, used or dropped,
    // has settled the page's promise.
  }
}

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
  g_child_watch_add(pid, reap_cb, nullptr);
  return {};
}

Status DesktopOpener::open_url(const std::string& url) {
  if (judge_url(url, UrlRoad::Link) != UrlVerdict::Open) return fail("schéma non autorisé par l'ouvreur: " + url.substr(0, url.find(':')));
  return spawn_detached({"xdg-open", url});
}

void ThreadTasks::run(std::function<Result<Json>()> work, Reply done) {
  auto task = take_ref(g_task_new(nullptr, nullptr, job_done_cb, nullptr));
  g_task_set_task_data(task.get(), new Job{std::move(work), std::move(done), std::nullopt},
                       [](gpointer j) { delete static_cast<Job*>(j); });
  // The task keeps itself alive until its answer is delivered.
  g_task_run_in_thread(task.get(), job_thread_cb);
}

} // namespace pellix::shell
