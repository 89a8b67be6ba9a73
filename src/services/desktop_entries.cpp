#include "services/desktop_entries.h"

#include "services/app_roles.h"

#include <gio/gio.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <unordered_set>

#include "core/config_home.h"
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

// The texts a desktop file gives in the user's language and untranslated:
// the latter is kept only where it differs.
std::string unless_same(std::string base, const std::string& localised) {
  return base == localised ? std::string() : std::move(base);
}

// Files and their fields come from anyone: the answers that carry them are
// JSON, which holds UTF-8 only, and a field as long as the file would cost
// every search and travel to the page.
std::string field(std::string_view text, std::size_t max) {
  std::string valid = to_valid_utf8(text.substr(0, max + 4));
  if (valid.size() <= max) return valid;
  std::size_t at = max;
  while (at > 0 && (static_cast<unsigned char>(valid[at]) & 0xC0) == 0x80) --at;
  valid.resize(at);
  return valid;
}

std::string field(const char* text, std::size_t max) { return text ? field(std::string_view(text), max) : ""; }

void add_word(std::vector<std::string>& words, std::string_view word, std::size_t max_words, std::size_t max_bytes) {
  if (word.empty() || words.size() >= max_words) return;
  std::string kept = field(word, max_bytes);
  if (std::find(words.begin(), words.end(), kept) == words.end()) words.push_back(std::move(kept));
}

constexpr const char* kGroup = G_KEY_FILE_DESKTOP_GROUP;

// A value in the user's language, else untranslated; nothing when absent
// or not UTF-8.
std::string localised(GKeyFile* file, const char* group, const char* key) {
  GText text(g_key_file_get_locale_string(file, group, key, nullptr, nullptr));
  return text ? text.get() : "";
}

std::string untranslated(GKeyFile* file, const char* group, const char* key) {
  GText text(g_key_file_get_string(file, group, key, nullptr));
  return text ? text.get() : "";
}

bool flag(GKeyFile* file, const char* key) { return g_key_file_get_boolean(file, kGroup, key, nullptr); }

// Whether a program of a command line is installed: a path that can run,
// or a name found on PATH.
bool installed(const std::string& program) {
  if (program.empty()) return false;
  GText found(g_find_program_in_path(program.c_str()));
  return found != nullptr;
}

// OnlyShowIn and NotShowIn against the desktops of XDG_CURRENT_DESKTOP.
bool shown_here(GKeyFile* file) {
  std::vector<std::string> current;
  if (const char* desktops = g_getenv("XDG_CURRENT_DESKTOP"))
    for (auto piece : split_on(desktops, ':'))
      if (!piece.empty()) current.emplace_back(piece);
  // The first current desktop that either list names decides.
  for (const auto& desktop : current) {
    GStrv only(g_key_file_get_string_list(file, kGroup, "OnlyShowIn", nullptr, nullptr));
    GStrv not_in(g_key_file_get_string_list(file, kGroup, "NotShowIn", nullptr, nullptr));
    for (gchar** n = only.get(); n && *n; ++n)
      if (desktop == *n) return true;
    for (gchar** n = not_in.get(); n && *n; ++n)
      if (desktop == *n) return false;
  }
  return !g_key_file_has_key(file, kGroup, "OnlyShowIn", nullptr);
}

// The entry's actions that a click can start and a person can name.
std::vector<DesktopAction> actions_of(GKeyFile* file, bool by_bus) {
  std::vector<DesktopAction> actions;
  GStrv keys(g_key_file_get_string_list(file, kGroup, "Actions", nullptr, nullptr));
  for (gchar** key = keys.get(); key && *key && actions.size() < kMaxDesktopActions; ++key) {
    if (!is_action_key(*key)) continue;
    std::string group = std::string("Desktop Action ") + *key;
    std::string base = untranslated(file, group.c_str(), "Name");
    if (base.empty()) continue;
    // Without a command line only the program itself can run the action.
    if (!by_bus && !g_key_file_has_key(file, group.c_str(), "Exec", nullptr)) continue;
    std::string name = localised(file, group.c_str(), "Name");
    DesktopAction action{*key, field(name.empty() ? base : name, kMaxEntryNameBytes), {}};
    action.base_name = unless_same(field(base, kMaxEntryNameBytes), action.name);
    actions.push_back(std::move(action));
  }
  return actions;
}

// The entry as the desktop's menus would show it, judged from its key file
// alone. Not through GIO's GDesktopAppInfo: making one reads every
// mimeapps.list of the desktop with GIO's lock held, a FIFO for ever.
std::optional<DesktopEntry> entry_of(const std::string& id, const std::string& path, GKeyFile* file) {
  if (untranslated(file, kGroup, "Type") != "Application") return std::nullopt;
  if (flag(file, "Hidden") || flag(file, "NoDisplay") || !shown_here(file)) return std::nullopt;
  std::string try_exec = untranslated(file, kGroup, "TryExec");
  if (!try_exec.empty() && !installed(try_exec)) return std::nullopt;
  bool by_bus = flag(file, "DBusActivatable");
  // A command line that is not UTF-8 reads as none: no click could start it.
  std::string exec = untranslated(file, kGroup, "Exec");
  if (!exec.empty()) {
    int argc = 0;
    gchar** argv = nullptr;
    if (!g_shell_parse_argv(exec.c_str(), &argc, &argv, nullptr)) return std::nullopt;
    GStrv owned(argv);
    if (!installed(argv[0])) return std::nullopt;
  } else if (!by_bus) {
    return std::nullopt;
  }
  DesktopEntry e;
  e.id = id;
  e.path = path;
  std::string name = localised(file, kGroup, "X-GNOME-FullName");
  if (name.empty()) name = localised(file, kGroup, "Name");
  if (name.empty()) return std::nullopt;
  e.name = field(name, kMaxEntryNameBytes);
  e.comment = field(localised(file, kGroup, "Comment"), kMaxEntryCommentBytes);
  e.program = field(program_of_command_line(exec), kMaxEntryNameBytes);
  e.generic = field(localised(file, kGroup, "GenericName"), kMaxEntryNameBytes);
  GStrv keywords(g_key_file_get_locale_string_list(file, kGroup, "Keywords", nullptr, nullptr, nullptr));
  for (gchar** k = keywords.get(); k && *k; ++k) add_word(e.keywords, *k, kMaxEntryWords, kMaxEntryWordBytes);
  std::string categories = untranslated(file, kGroup, "Categories");
  for (auto piece : split_on(categories, ';')) add_word(e.categories, piece, kMaxEntryWords, kMaxEntryWordBytes);
  e.base_name = unless_same(field(untranslated(file, kGroup, "Name"), kMaxEntryNameBytes), e.name);
  e.base_generic = unless_same(field(untranslated(file, kGroup, "GenericName"), kMaxEntryNameBytes), e.generic);
  GStrv base_keywords(g_key_file_get_string_list(file, kGroup, "Keywords", nullptr, nullptr));
  for (gchar** k = base_keywords.get(); k && *k && e.base_keywords.size() < kMaxEntryWords; ++k) {
    std::string keyword = field(*k, kMaxEntryWordBytes);
    if (!keyword.empty() && std::find(e.keywords.begin(), e.keywords.end(), keyword) == e.keywords.end())
      add_word(e.base_keywords, keyword, kMaxEntryWords, kMaxEntryWordBytes);
  }
  GStrv types(g_key_file_get_string_list(file, kGroup, G_KEY_FILE_DESKTOP_KEY_MIME_TYPE, nullptr, nullptr));
  for (gchar** t = types.get(); t && *t && e.mime_types.size() < kMaxEntryMimeTypes; ++t)
    if (**t && std::strlen(*t) <= kMaxEntryNameBytes) e.mime_types.emplace_back(*t);
  e.actions = actions_of(file, by_bus);
  return e;
}

} // namespace

std::optional<DesktopEntry> read_desktop_entry(const std::string& id, const std::string& path) {
  if (!is_desktop_id(id)) return std::nullopt;
  auto text = read_regular_file(path, kMaxDesktopFileBytes);
  if (!text) return std::nullopt;
  KeyFilePtr file(g_key_file_new());
  if (!g_key_file_load_from_data(file.get(), text->data(), text->size(), G_KEY_FILE_KEEP_TRANSLATIONS, nullptr))
    return std::nullopt;
  if (!g_key_file_has_group(file.get(), kGroup)) return std::nullopt;
  return entry_of(id, path, file.get());
}

DesktopFolders DesktopFolders::from_environment() {
  DesktopFolders folders;
  if (auto home = user_data_home()) folders.data.push_back(*home);
  for (auto& dir : system_data_dirs()) folders.data.push_back(std::move(dir));
  if (auto home = user_config_home()) folders.config.push_back(*home);
  for (auto& dir : system_config_dirs()) folders.config.push_back(std::move(dir));
  if (const char* current = g_getenv("XDG_CURRENT_DESKTOP"))
    for (auto piece : split_on(current, ':'))
      if (!piece.empty()) folders.desktops.push_back(ascii_lower(piece));
  return folders;
}

namespace {

// Far more than any desktop installs, and what bounds a reading: entries
// in folders of folders as deep as anyone nests them, so many files, so
// many bytes read in all.
constexpr int kMaxFolderDepth = 4;
constexpr std::size_t kMaxDesktopFiles = 8192;
constexpr long long kMaxReadingBytes = 256LL << 20;

struct Listing {
  std::vector<std::pair<std::string, std::string>> files;  // ID, path
  std::unordered_set<std::string> ids;
  long long bytes = 0;
};

// The desktop files of one applications folder and its subfolders, whose
// IDs take the subfolders' names ("kde4/a.desktop" is "kde4-a.desktop").
// Listing opens no file: stat tells regular files, and a FIFO's is never
// opened here.
void list_applications(const std::string& folder, const std::string& prefix, int depth, Listing& out) {
  DirPtr dir(g_dir_open(folder.c_str(), 0, nullptr));
  if (!dir) return;
  while (const char* name = g_dir_read_name(dir.get())) {
    if (out.files.size() >= kMaxDesktopFiles) return;
    std::string path = folder + "/" + name;
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) continue;
    if (S_ISDIR(info.st_mode)) {
      if (depth < kMaxFolderDepth) list_applications(path, prefix + name + "-", depth + 1, out);
      continue;
    }
    std::string id = prefix + name;
    if (!id.ends_with(".desktop") || !S_ISREG(info.st_mode)) continue;
    // The first folder's file of an ID wins, even one the menus hide.
    if (!out.ids.insert(id).second) continue;
    if (info.st_size > kMaxDesktopFileBytes || out.bytes + info.st_size > kMaxReadingBytes) continue;
    out.bytes += info.st_size;
    out.files.emplace_back(std::move(id), std::move(path));
  }
}

} // namespace

std::vector<DesktopEntry> read_installed(const DesktopFolders& folders,
                                         const std::function<void(const std::vector<DesktopEntry>&)>& progress) {
  Listing listing;
  for (const auto& data : folders.data) list_applications(data + "/applications", "", 0, listing);
  std::vector<DesktopEntry> entries;
  for (const auto& [id, path] : listing.files) {
    if (auto entry = read_desktop_entry(id, path)) entries.push_back(std::move(*entry));
    if (progress) progress(entries);
  }
  return entries;
}

namespace {

// Programs that run another: the real one follows their options.
struct Wrapper {
  std::string_view name;
  std::string_view options_with_value;  // space-separated, each followed by its value
  enum Kind { Prefix, Shell, Subcommand } kind = Prefix;
  std::string_view subcommand = {};     // "run" of "flatpak run"
  std::string_view command_option = {}; // "--command" of "flatpak run": names the program
};

constexpr Wrapper kWrappers[] = {
    {"env", "-u --unset -C --chdir -S --split-string"},
    {"exec", "-a"},
    {"nice", "-n --adjustment"},
    {"ionice", "-c --class -n --classdata -p --pid -P --pgid -u --uid"},
    {"nohup", ""},
    {"setsid", ""},
    {"stdbuf", "-i -o -e"},
    {"taskset", ""},
    {"pkexec", "--user"},
    {"firejail", ""},
    {"prime-run", ""},
    {"optirun", "-b -c"},
    {"primusrun", ""},
    {"torsocks", "-u -p -a -P"},
    {"gamemoderun", ""},
    {"sh", "", Wrapper::Shell},
    {"bash", "", Wrapper::Shell},
    {"dash", "", Wrapper::Shell},
    {"zsh", "", Wrapper::Shell},
    {"ksh", "", Wrapper::Shell},
    {"flatpak", "--branch --arch --command --cwd --runtime --runtime-version", Wrapper::Subcommand, "run", "--command"},
    {"snap", "", Wrapper::Subcommand, "run"},
    {"gapplication", "", Wrapper::Subcommand, "launch"},
    {"gtk-launch", ""},
    {"dex", ""},
};

const Wrapper* wrapper_named(std::string_view name) {
  for (const auto& w : kWrappers)
    if (w.name == name) return &w;
  return nullptr;
}

bool takes_value(const Wrapper& w, std::string_view option) {
  for (auto o : split_on(w.options_with_value, ' '))
    if (!o.empty() && o == option) return true;
  return false;
}

bool is_assignment(std::string_view word) {
  auto eq = word.find('=');
  return eq != std::string_view::npos && eq > 0 && word.front() != '-';
}

std::string program_of(std::vector<std::string> argv, int depth);

std::string program_of_text(std::string_view exec, int depth) {
  int argc = 0;
  gchar** parsed = nullptr;
  if (!g_shell_parse_argv(std::string(exec).c_str(), &argc, &parsed, nullptr)) return {};
  GStrv owned(parsed);
  std::vector<std::string> argv;
  for (gchar** a = parsed; a && *a; ++a) argv.emplace_back(*a);
  return program_of(std::move(argv), depth);
}

// argv[0]'s program, or that of what it wraps; `depth` bounds a shell
// running a shell running a shell.
std::string program_of(std::vector<std::string> argv, int depth) {
  std::size_t at = 0;
  std::string program;
  while (at < argv.size() && depth < 8) {
    program = base_name(argv[at].c_str());
    const Wrapper* w = wrapper_named(program);
    if (!w) return program;
    ++at;
    ++depth;
    if (w->kind == Wrapper::Shell) {
      // "sh -c 'command'" runs the command; "sh" alone or "sh script" is the shell's.
      for (; at < argv.size() && argv[at].starts_with('-'); ++at)
        if (argv[at] != "--" && argv[at].find('c') != std::string::npos && !argv[at].starts_with("--"))
          return at + 1 < argv.size() ? program_of_text(argv[at + 1], depth) : program;
      return program;
    }
    if (w->kind == Wrapper::Subcommand) {
      if (at >= argv.size() || argv[at] != w->subcommand) return program;
      ++at;
    }
    std::string named;  // by the wrapper's own option
    for (; at < argv.size(); ++at) {
      std::string_view word = argv[at];
      if (word == "--") {
        ++at;
        break;
      }
      if (word.starts_with('-')) {
        std::string_view option = word.substr(0, word.find('='));
        bool inline_value = option.size() < word.size();
        std::string value = inline_value ? std::string(word.substr(option.size() + 1))
                                         : (takes_value(*w, option) && at + 1 < argv.size() ? argv[at + 1] : "");
        if (!inline_value && takes_value(*w, option)) ++at;
        if (!w->command_option.empty() && option == w->command_option) named = value;
        continue;
      }
      if (w->name == "env" && is_assignment(word)) continue;
      break;
    }
    // What flatpak and gapplication start is an application ID, which the
    // entry's own ID already names; snap's is a program.
    if (w->kind == Wrapper::Subcommand && w->name != "snap") return named.empty() ? named : base_name(named.c_str());
    if (w->name == "gtk-launch" || w->name == "dex") return {};
  }
  // A wrapper with nothing after it is the program itself.
  return at >= argv.size() ? program : std::string();
}

} // namespace

std::string program_of_command_line(std::string_view exec) { return program_of_text(exec, 0); }

namespace {

// The desktop's mimeapps.list files, most important first: the desktop's
// own before the common one, the user's before the system's.
std::vector<std::string> mimeapps_lists(const DesktopFolders& folders) {
  std::vector<std::string> lists;
  auto add = [&](const std::string& dir) {
    for (const auto& desktop : folders.desktops) lists.push_back(dir + "/" + desktop + "-mimeapps.list");
    lists.push_back(dir + "/mimeapps.list");
  };
  for (const auto& dir : folders.config) add(dir);
  for (const auto& dir : folders.data) add(dir + "/applications");
  return lists;
}

// Larger than any list of associations a desktop writes.
constexpr long kMaxMimeappsBytes = 1 << 20;

std::vector<std::string> ids_in(GKeyFile* file, const char* group, const std::string& type) {
  std::vector<std::string> ids;
  GStrv list(g_key_file_get_string_list(file, group, type.c_str(), nullptr, nullptr));
  for (gchar** id = list.get(); id && *id; ++id)
    if (**id) ids.emplace_back(*id);
  return ids;
}

} // namespace

const DesktopEntry* default_entry_for(const std::vector<DesktopEntry>& entries, std::string_view mime_type,
                                      const DesktopFolders& folders) {
  std::string type(mime_type);
  std::vector<std::string> added;
  std::unordered_set<std::string> removed;
  for (const auto& path : mimeapps_lists(folders)) {
    // A FIFO or a huge file of that name is no list.
    auto text = read_regular_file(path, kMaxMimeappsBytes);
    if (!text) continue;
    KeyFilePtr file(g_key_file_new());
    if (!g_key_file_load_from_data(file.get(), text->data(), text->size(), G_KEY_FILE_NONE, nullptr)) continue;
    // A more important list's choice wins over a less important one's.
    for (const auto& id : ids_in(file.get(), "Default Applications", type))
      if (!removed.contains(id))
        if (const auto* e = entry_by_id(entries, id)) return e;
    for (auto& id : ids_in(file.get(), "Added Associations", type))
      if (!removed.contains(id)) added.push_back(std::move(id));
    for (auto& id : ids_in(file.get(), "Removed Associations", type)) removed.insert(std::move(id));
  }
  for (const auto& id : added)
    if (const auto* e = entry_by_id(entries, id)) return e;
  for (const auto& e : entries)
    if (!removed.contains(e.id) && std::find(e.mime_types.begin(), e.mime_types.end(), type) != e.mime_types.end())
      return &e;
  return nullptr;
}

bool DesktopEntry::has_category(std::string_view category) const {
  return std::find(categories.begin(), categories.end(), category) != categories.end();
}

const DesktopAction* DesktopEntry::action(std::string_view key) const {
  for (const auto& a : actions)
    if (a.key == key) return &a;
  return nullptr;
}

// A reading runs on a thread of its own and publishes what it has read;
// callers wait for it a bounded time, never on a lock it holds: a file that
// never ends (on a stalled network folder) holds only its thread.
struct DesktopEntries::Impl : std::enable_shared_from_this<Impl> {
  std::optional<DesktopFolders> folders;  // else the environment's, at each reading
  Reader reader;                          // else read_installed
  std::mutex state;  // held only for a moment, never through a reading
  std::condition_variable settled;
  ShownEntries entries;  // the last complete reading, or the first one's progress
  bool complete = false;
  bool reading = false;
  std::chrono::steady_clock::time_point reading_since;
  // Set from the folders' monitors when applications are installed or removed.
  std::shared_ptr<std::atomic<bool>> stale = std::make_shared<std::atomic<bool>>(false);
  std::vector<RefPtr<GFileMonitor>> monitors;
  // Declared after the monitors: disconnected before they are released.
  std::vector<SignalHandler> handlers;

  static void changed_cb(GFileMonitor*, GFile*, GFile*, GFileMonitorEvent, gpointer data) noexcept {
    static_cast<std::atomic<bool>*>(data)->store(true);
  }

  // Watching a folder opens nothing in it (inotify), so this may run on the
  // main thread; a folder that does not exist yet is watched for its creation.
  void watch(const DesktopFolders& watched) {
    for (const auto& data : watched.data) {
      auto file = take_ref(g_file_new_for_path((data + "/applications").c_str()));
      auto monitor = take_ref(g_file_monitor_directory(file.get(), G_FILE_MONITOR_NONE, nullptr, nullptr));
      if (!monitor) continue;
      handlers.emplace_back(monitor.get(), g_signal_connect(monitor.get(), "changed", G_CALLBACK(changed_cb), stale.get()));
      monitors.push_back(std::move(monitor));
    }
  }

  void publish(std::vector<DesktopEntry> read, bool whole) {
    // The ID order is the same on every run, whatever the folders' order.
    std::sort(read.begin(), read.end(), [](const auto& a, const auto& b) { return a.id < b.id; });
    auto shared = std::make_shared<const std::vector<DesktopEntry>>(std::move(read));
    std::lock_guard hold(state);
    // An older complete reading stays what is known until a newer one completes.
    if (!whole && complete) return;
    entries = std::move(shared);
    complete = complete || whole;
    if (whole) {
      reading = false;
      settled.notify_all();
    }
  }

  void read() {
    auto last = std::chrono::steady_clock::now();
    // What the first reading has read so far, a few times a second.
    auto progress = [&](const std::vector<DesktopEntry>& so_far) {
      auto now = std::chrono::steady_clock::now();
      if (now - last < std::chrono::milliseconds(100)) return;
      last = now;
      publish(so_far, false);
    };
    if (reader) return publish(reader(progress), true);
    publish(read_installed(folders ? *folders : DesktopFolders::from_environment(), progress), true);
  }

  static gpointer reader_thread(gpointer data) {
    std::shared_ptr<Impl> self(std::move(*static_cast<std::shared_ptr<Impl>*>(data)));
    delete static_cast<std::shared_ptr<Impl>*>(data);
    try {
      self->read();
    } catch (...) {
      // Out of memory: what was known stays known, and the next call reads again.
      std::lock_guard hold(self->state);
      self->reading = false;
      self->settled.notify_all();
    }
    return nullptr;
  }

  KnownEntries known() {
    std::unique_lock hold(state);
    if (!reading && (!complete || stale->exchange(false))) {
      reading = true;
      reading_since = std::chrono::steady_clock::now();
      // The reader may never come back: it holds the state it needs, not the caller's object.
      g_thread_unref(g_thread_new("desktop-entries", reader_thread, new std::shared_ptr<Impl>(shared_from_this())));
    }
    settled.wait_until(hold, reading_since + std::chrono::milliseconds(kReadingWaitMs), [this] { return !reading; });
    static const ShownEntries kNone = std::make_shared<const std::vector<DesktopEntry>>();
    return {entries ? entries : kNone, reading};
  }
};

DesktopEntries::DesktopEntries() : impl_(std::make_shared<Impl>()) {
  impl_->watch(DesktopFolders::from_environment());
}

DesktopEntries::DesktopEntries(DesktopFolders folders, Reader reader) : impl_(std::make_shared<Impl>()) {
  impl_->folders = std::move(folders);
  impl_->reader = std::move(reader);
  impl_->watch(*impl_->folders);
}

DesktopEntries::~DesktopEntries() = default;

KnownEntries DesktopEntries::known() { return impl_->known(); }

std::optional<DesktopEntry> DesktopEntries::find(std::string_view id) {
  ShownEntries shown = impl_->known().entries;
  if (const auto* entry = entry_by_id(*shown, id)) return *entry;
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

// Whether a word of `text` (case-folded) starts with `word`.
bool word_starts_with(const std::string& text, const std::string& word) {
  for (std::size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1))
    if (at == 0 || !g_ascii_isalnum(text[at - 1])) return true;
  return false;
}

// The only entry whose name (best), generic name or keywords, or program
// (least) have words that start with every word of `name`, if exactly one
// is best.
const DesktopEntry* searched(const Entries& entries, std::string_view name) {
  std::vector<std::string> words;
  for (auto w : split_unicode_space(name)) words.push_back(casefold(w));
  auto rank = [&](const DesktopEntry& e) {
    int worst = 0;
    for (const auto& w : words) {
      int best = 4;
      for (const std::string* text : {&e.name, &e.base_name})
        if (word_starts_with(casefold(*text), w)) best = std::min(best, 1);
      std::vector<const std::string*> others{&e.generic, &e.base_generic};
      for (const auto& k : e.keywords) others.push_back(&k);
      for (const auto& k : e.base_keywords) others.push_back(&k);
      for (const std::string* text : others)
        if (word_starts_with(casefold(*text), w)) best = std::min(best, 2);
      if (casefold(e.program).starts_with(w)) best = std::min(best, 3);
      worst = std::max(worst, best);
    }
    return worst;
  };
  const DesktopEntry* found = nullptr;
  int best = 4, count = 0;
  for (const auto& e : entries) {
    int r = rank(e);
    if (r < best) {
      best = r;
      found = &e;
      count = 1;
    } else if (r == best) {
      ++count;
    }
  }
  return best < 4 && count == 1 ? found : nullptr;
}

} // namespace

std::optional<ResolvedApp> DesktopEntries::resolve_role(std::string_view lower_name) {
  if (!is_role_name(lower_name)) return std::nullopt;
  ShownEntries shown = impl_->known().entries;
  return pellix::resolve_role(*shown, lower_name,
                              impl_->folders ? *impl_->folders : DesktopFolders::from_environment());
}

std::optional<ResolvedApp> DesktopEntries::resolve_name(std::string_view name) {
  auto words = split_unicode_space(name);
  if (words.empty()) return std::nullopt;
  // Words after the first that look like options are arguments, and the
  // page never passes arguments.
  for (std::size_t i = 1; i < words.size(); ++i)
    if (words[i].starts_with('-')) return std::nullopt;

  ShownEntries shown = impl_->known().entries;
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
