#include "services/desktop_entries.h"

#include "services/app_roles.h"

#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <functional>
#include <mutex>

#include "core/glib_ptr.h"
#include "core/regular_file.h"
#include "services/text.h"

namespace pellix {

namespace {

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return out;
}

std::string casefold(std::string_view text) {
  GText folded(g_utf8_casefold(text.data(), static_cast<gssize>(text.size())));
  return folded.get();
}

std::string with_suffix(std::string_view id) {
  std::string out(id);
  if (!out.ends_with(".desktop")) out += ".desktop";
  return out;
}

std::string or_empty(const char* text) { return text ? text : ""; }

std::string base_name(const char* path) {
  if (!path) return {};
  GText base(g_path_get_basename(path));
  return base.get();
}

} // namespace

bool is_desktop_id(std::string_view id) {
  constexpr std::string_view kSuffix = ".desktop";
  if (id.size() <= kSuffix.size() || id.size() > kMaxDesktopIdBytes || !id.ends_with(kSuffix)) return false;
  if (id.find('/') != std::string_view::npos || id.find("..") != std::string_view::npos) return false;
  if (!is_valid_utf8(id)) return false;
  // C0 controls and DEL; C1 controls are U+0080 to U+009F, 0xC2 0x80-0x9F.
  for (std::size_t i = 0; i < id.size(); ++i) {
    auto c = static_cast<unsigned char>(id[i]);
    if (c < 0x20 || c == 0x7F) return false;
    if (c == 0xC2 && i + 1 < id.size() && static_cast<unsigned char>(id[i + 1]) < 0xA0) return false;
  }
  return true;
}

bool is_action_key(std::string_view key) {
  if (key.empty() || key.size() > kMaxActionKeyBytes) return false;
  return std::all_of(key.begin(), key.end(), [](char c) { return g_ascii_isalnum(c) || c == '-'; });
}

namespace {

// Larger than any desktop file a real program installs.
constexpr long kMaxDesktopFileBytes = 1 << 20;

// The texts a desktop file gives in the user's language and untranslated:
// the latter is kept only where it differs.
std::string unless_same(std::string base, const std::string& localised) {
  return base == localised ? std::string() : std::move(base);
}

// The entry's actions that a click can start and a person can name. GIO
// offers the localised name only, and "Unnamed" for a nameless action, so
// the file's own group tells which have a name and what it is untranslated.
std::vector<DesktopAction> actions_of(GDesktopAppInfo* desktop) {
  std::vector<DesktopAction> actions;
  const gchar* const* keys = g_desktop_app_info_list_actions(desktop);
  if (!keys || !*keys) return actions;
  const char* filename = g_desktop_app_info_get_filename(desktop);
  if (!filename) return actions;
  // Read as every file anyone may have put in our way: GIO read it just now,
  // but it may have become anything since.
  auto text = read_regular_file(filename, kMaxDesktopFileBytes);
  if (!text) return actions;
  KeyFilePtr file(g_key_file_new());
  if (!g_key_file_load_from_data(file.get(), text->data(), text->size(), G_KEY_FILE_KEEP_TRANSLATIONS, nullptr))
    return actions;
  bool by_bus = g_desktop_app_info_get_boolean(desktop, "DBusActivatable");
  for (; *keys && actions.size() < kMaxDesktopActions; ++keys) {
    if (!is_action_key(*keys)) continue;
    std::string group = std::string("Desktop Action ") + *keys;
    GText base(g_key_file_get_string(file.get(), group.c_str(), "Name", nullptr));
    if (!base || !*base.get()) continue;
    // Without a command line only the program itself can run the action.
    if (!by_bus && !g_key_file_has_key(file.get(), group.c_str(), "Exec", nullptr)) continue;
    GText name(g_desktop_app_info_get_action_name(desktop, *keys));
    DesktopAction action{*keys, to_valid_utf8(name ? name.get() : base.get()), {}};
    action.base_name = unless_same(to_valid_utf8(base.get()), action.name);
    actions.push_back(std::move(action));
  }
  return actions;
}

} // namespace

std::vector<DesktopEntry> shown_entries(GList* app_infos) {
  std::vector<DesktopEntry> entries;
  for (GList* l = app_infos; l != nullptr; l = l->next) {
    auto* info = G_APP_INFO(l->data);
    auto* desktop = G_IS_DESKTOP_APP_INFO(info) ? G_DESKTOP_APP_INFO(info) : nullptr;
    if (!g_app_info_should_show(info) || (desktop && g_desktop_app_info_get_is_hidden(desktop))) continue;
    // GIO starts an entry from its command line, or through D-Bus: without a
    // command line it could read (none, or one that is not UTF-8) a row
    // would be offered that no click can start.
    if (desktop && g_app_info_get_commandline(info) == nullptr &&
        !g_desktop_app_info_get_boolean(desktop, "DBusActivatable"))
      continue;
    DesktopEntry e;
    const char* id = g_app_info_get_id(info);
    e.id = id ? id : desktop ? base_name(g_desktop_app_info_get_filename(desktop)) : "";
    if (!is_desktop_id(e.id)) continue;
    // Files and their fields come from anyone: the answers that carry them
    // are JSON, which holds UTF-8 only.
    e.name = to_valid_utf8(or_empty(g_app_info_get_display_name(info)));
    e.comment = to_valid_utf8(or_empty(g_app_info_get_description(info)));
    e.program = to_valid_utf8(base_name(g_app_info_get_executable(info)));
    if (desktop) {
      e.generic = to_valid_utf8(or_empty(g_desktop_app_info_get_generic_name(desktop)));
      if (const char* const* keywords = g_desktop_app_info_get_keywords(desktop))
        for (; *keywords; ++keywords) e.keywords.push_back(to_valid_utf8(*keywords));
      if (const char* categories = g_desktop_app_info_get_categories(desktop))
        for (auto piece : split_on(categories, ';'))
          if (!piece.empty()) e.categories.push_back(to_valid_utf8(piece));
      // get_string and get_string_list read the untranslated values.
      GText base_name(g_desktop_app_info_get_string(desktop, "Name"));
      e.base_name = unless_same(to_valid_utf8(or_empty(base_name.get())), e.name);
      GText base_generic(g_desktop_app_info_get_string(desktop, "GenericName"));
      e.base_generic = unless_same(to_valid_utf8(or_empty(base_generic.get())), e.generic);
      GStrv base_keywords(g_desktop_app_info_get_string_list(desktop, "Keywords", nullptr));
      for (gchar** k = base_keywords.get(); k && *k; ++k) {
        std::string keyword = to_valid_utf8(*k);
        if (!keyword.empty() && std::find(e.keywords.begin(), e.keywords.end(), keyword) == e.keywords.end())
          e.base_keywords.push_back(std::move(keyword));
      }
      e.actions = actions_of(desktop);
    }
    entries.push_back(std::move(e));
  }
  return entries;
}

bool DesktopEntry::has_category(std::string_view category) const {
  return std::find(categories.begin(), categories.end(), category) != categories.end();
}

const DesktopAction* DesktopEntry::action(std::string_view key) const {
  for (const auto& a : actions)
    if (a.key == key) return &a;
  return nullptr;
}

namespace {

gboolean run_ready_cb(gpointer data) noexcept {
  try {
    (*static_cast<std::move_only_function<void()>*>(data))();
  } catch (...) {
    // Nobody to report to; the loop goes on.
  }
  return G_SOURCE_REMOVE;
}

void delete_ready(gpointer data) noexcept { delete static_cast<std::move_only_function<void()>*>(data); }

} // namespace

// GIO reads every file of the applications folders (and mimeapps.list)
// holding a lock of its own, and a file that never ends (a FIFO) holds that
// lock for ever. So a reading runs off the main thread, and the main thread
// only ever looks at the last reading that completed.
struct DesktopEntries::Impl : std::enable_shared_from_this<Impl> {
  // Held through a reading: one at a time, by whoever asked first.
  std::mutex reading;
  // Held only for a moment: the last complete reading and who waits for one.
  std::mutex state;
  ShownEntries entries;
  std::vector<std::move_only_function<void()>> waiting;
  bool reader_started = false;
  // Set from GIO's monitor when applications are installed or removed.
  std::shared_ptr<std::atomic<bool>> stale = std::make_shared<std::atomic<bool>>(false);
  RefPtr<GAppInfoMonitor> monitor;
  // Declared after the monitor: disconnected before it is released.
  SignalHandler handler;

  static void changed_cb(GAppInfoMonitor*, gpointer data) noexcept {
    static_cast<std::atomic<bool>*>(data)->store(true);
  }

  ShownEntries last() {
    std::lock_guard hold(state);
    return entries;
  }

  // A reading when there has been none, or the entries changed since;
  // waits for it, so only ever called off the main thread (or in tests).
  ShownEntries snapshot() {
    std::lock_guard hold(reading);
    if (!last() || stale->exchange(false)) {
      ObjectListPtr all(g_app_info_get_all());
      auto read = std::make_shared<std::vector<DesktopEntry>>(shown_entries(all.get()));
      // GIO's own order follows hash tables; the ID order is the same on every run.
      std::sort(read->begin(), read->end(), [](const auto& a, const auto& b) { return a.id < b.id; });
      std::vector<std::move_only_function<void()>> ready;
      {
        std::lock_guard hold_state(state);
        entries = std::move(read);
        ready.swap(waiting);
      }
      for (auto& call : ready)
        g_idle_add_full(G_PRIORITY_DEFAULT, run_ready_cb, new std::move_only_function<void()>(std::move(call)),
                        delete_ready);
    }
    return last();
  }

  static gpointer reader_thread(gpointer data) {
    std::shared_ptr<Impl> self(std::move(*static_cast<std::shared_ptr<Impl>*>(data)));
    delete static_cast<std::shared_ptr<Impl>*>(data);
    self->snapshot();
    return nullptr;
  }
};

DesktopEntries::DesktopEntries() : impl_(std::make_shared<Impl>()) {
  impl_->monitor.reset(g_app_info_monitor_get());
  impl_->handler = SignalHandler(
      impl_->monitor.get(), g_signal_connect(impl_->monitor.get(), "changed", G_CALLBACK(Impl::changed_cb), impl_->stale.get()));
}

DesktopEntries::~DesktopEntries() = default;

ShownEntries DesktopEntries::shown() { return impl_->snapshot(); }

void DesktopEntries::when_read(std::move_only_function<void()> ready) {
  bool start_reader = false;
  {
    std::lock_guard hold(impl_->state);
    if (!impl_->entries) {
      impl_->waiting.push_back(std::move(ready));
      start_reader = !impl_->reader_started;
      impl_->reader_started = true;
      if (!start_reader) return;
    }
  }
  if (!start_reader) {
    ready();
    return;
  }
  // The reader may never come back (see Impl): it holds the state it
  // needs, not this object.
  g_thread_unref(g_thread_new("desktop-entries", Impl::reader_thread, new std::shared_ptr<Impl>(impl_)));
}

std::optional<DesktopEntry> DesktopEntries::find(std::string_view id) {
  std::string wanted = with_suffix(id);
  ShownEntries shown = impl_->snapshot();
  for (const auto& entry : *shown)
    if (entry.id == wanted) return entry;
  return std::nullopt;
}

const DesktopEntry* entry_by_id(const std::vector<DesktopEntry>& entries, std::string_view id) {
  std::string wanted = with_suffix(id);
  for (const auto& e : entries)
    if (e.id == wanted) return &e;
  return nullptr;
}

const DesktopEntry* entry_by_program(const std::vector<DesktopEntry>& entries, const std::string& program) {
  if (program.empty()) return nullptr;
  std::string wanted = ascii_lower(base_name(program.c_str()));
  for (const auto& e : entries)
    if (ascii_lower(e.program) == wanted) return &e;
  return nullptr;
}

namespace {

using Entries = std::vector<DesktopEntry>;

// The only entry of GIO's best-scored group that the menus show, if there
// is exactly one.
const DesktopEntry* searched(const Entries& entries, std::string_view name) {
  GStrvVector groups(g_desktop_app_info_search(std::string(name).c_str()));
  const DesktopEntry* found = nullptr;
  int count = 0;
  if (groups && groups.get()[0])
    for (gchar** id = groups.get()[0]; *id; ++id)
      if (const auto* e = entry_by_id(entries, *id)) {
        found = e;
        ++count;
      }
  return count == 1 ? found : nullptr;
}

} // namespace

std::optional<ResolvedApp> DesktopEntries::resolve_role(std::string_view lower_name) {
  if (!is_role_name(lower_name)) return std::nullopt;
  ShownEntries shown = impl_->snapshot();
  return pellix::resolve_role(*shown, lower_name);
}

std::optional<ResolvedApp> DesktopEntries::resolve_name(std::string_view name) {
  auto words = split_unicode_space(name);
  if (words.empty()) return std::nullopt;
  // Words after the first that look like options are arguments, and the
  // page never passes arguments.
  for (std::size_t i = 1; i < words.size(); ++i)
    if (words[i].starts_with('-')) return std::nullopt;

  ShownEntries shown = impl_->snapshot();
  const Entries& entries = *shown;
  std::string lower = ascii_lower(name);
  for (const auto& e : entries) {
    std::string id = ascii_lower(e.id);
    if (id == lower || id == lower + ".desktop") return ResolvedApp{e.id, {}};
  }
  for (const auto& e : entries)
    if (!e.program.empty() && ascii_lower(e.program) == lower) return ResolvedApp{e.id, {}};
  std::string folded = casefold(name);
  for (const auto& e : entries)
    if (casefold(e.name) == folded) return ResolvedApp{e.id, {}};
  if (const auto* e = searched(entries, name)) return ResolvedApp{e->id, {}};
  return std::nullopt;
}

} // namespace pellix
