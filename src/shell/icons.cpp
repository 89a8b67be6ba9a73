#include "shell/icons.h"

#include <gtk/gtk.h>

#include "core/glib_ptr.h"
#include "shell/desktop_applications.h"
#include "shell/icon_file.h"

namespace pellix::shell {

namespace {

// The file of an entry's icon, as the theme answers for the size asked:
// themed names and absolute paths alike. Looking up opens no icon file.
Result<std::string> icon_file(GtkIconTheme* theme, const DesktopFile& entry, int size, int scale) {
  // The entry's one file, not GIO's.
  auto icon = desktop_file_icon(entry);
  if (!icon) return fail("icône introuvable");
  auto found =
      take_ref(gtk_icon_theme_lookup_by_gicon_for_scale(theme, icon.get(), size, scale, GTK_ICON_LOOKUP_FORCE_SIZE));
  if (!found) return fail("icône introuvable");
  // Only the theme's built-in images have no file, and no entry names them.
  const char* file = gtk_icon_info_get_filename(found.get());
  if (!file) return fail("icône introuvable");
  return std::string(file);
}

// One icon being decoded on the task pool.
struct Decoding {
  std::shared_ptr<IconCache::State> state;
  IconCache::Key key;
  unsigned generation;
  std::string path;
  int pixels;
  Result<std::string> result = fail("icône introuvable");
};

void decode_thread_cb(GTask* task, gpointer, gpointer data, GCancellable*) noexcept {
  auto* job = static_cast<Decoding*>(data);
  try {
    job->result = icon_png_from_file(job->path, job->pixels);
  } catch (const std::exception& e) {
    job->result = fail(e.what());
  }
  g_task_return_boolean(task, TRUE);
}

void decoded_cb(GObject*, GAsyncResult* result, gpointer) noexcept {
  auto* job = static_cast<Decoding*>(g_task_get_task_data(G_TASK(result)));
  IconCache::State& state = *job->state;
  try {
    auto waiting = std::move(state.waiting[job->key]);
    state.waiting.erase(job->key);
    // Drawn from a theme that has changed since: answered, not kept.
    if (job->generation == state.generation) state.drawn.insert_or_assign(job->key, job->result);
    for (auto& done : waiting) done(job->result);
  } catch (...) {
    // A reply that could not be given settles itself when dropped.
  }
}

} // namespace

IconCache::IconCache() = default;

IconCache::~IconCache() = default;

void IconCache::theme_changed_cb(void*, void* self) noexcept {
  auto& state = *static_cast<IconCache*>(self)->state_;
  state.drawn.clear();
  ++state.generation;
}

void IconCache::png(const DesktopFile& entry, int size, int scale, Applications::IconDone done) {
  if (!handler_.get()) {
    // The theme exists only once GTK has a display.
    theme_ = gtk_icon_theme_get_default();
    if (!theme_) return done(fail("icône introuvable"));
    handler_ = SignalHandler(theme_, g_signal_connect(theme_, "changed", G_CALLBACK(theme_changed_cb), this));
  }
  State& state = *state_;
  Key key{entry.id, size, scale};
  if (auto it = state.drawn.find(key); it != state.drawn.end()) return done(it->second);
  if (auto it = state.waiting.find(key); it != state.waiting.end()) {
    it->second.push_back(std::move(done));
    return;
  }
  auto file = icon_file(static_cast<GtkIconTheme*>(theme_), entry, size, scale);
  if (!file) {
    state.drawn.emplace(key, file);
    return done(fail(file.error()));
  }
  state.waiting[key].push_back(std::move(done));
  auto task = take_ref(g_task_new(nullptr, nullptr, decoded_cb, nullptr));
  g_task_set_task_data(task.get(), new Decoding{state_, key, state.generation, *file, size * scale},
                       [](gpointer job) { delete static_cast<Decoding*>(job); });
  // The task keeps itself alive until its answer is delivered.
  g_task_run_in_thread(task.get(), decode_thread_cb);
}

} // namespace pellix::shell
