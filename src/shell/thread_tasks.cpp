#include "shell/thread_tasks.h"

#include <gio/gio.h>

#include <optional>

#include "core/glib_ptr.h"

namespace pellix::shell {

namespace {

struct Job {
  std::function<Answer()> work;
  // Settles itself with an error if the task is dropped before it answers.
  Reply done;
  std::optional<Answer> result;
};

void job_thread_cb(GTask* task, gpointer, gpointer data, GCancellable*) noexcept {
  auto* job = static_cast<Job*>(data);
  try {
    job->result = job->work();
  } catch (const std::exception& e) {
    job->result = fail(ErrorCode::Internal, e.what());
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

void ThreadTasks::run(std::function<Answer()> work, Reply done) {
  auto task = take_ref(g_task_new(nullptr, nullptr, job_done_cb, nullptr));
  g_task_set_task_data(task.get(), new Job{std::move(work), std::move(done), std::nullopt},
                       [](gpointer j) { delete static_cast<Job*>(j); });
  // The task keeps itself alive until its answer is delivered.
  g_task_run_in_thread(task.get(), job_thread_cb);
}

} // namespace pellix::shell
