#include "services/desktop_entries.h"

#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <mutex>

#include "core/glib_ptr.h"
#include "core/regular_file.h"
#include "services/text.h"

namespace pellix {

namespace {

// How a role looks for its program, step by step.
enum class Look {
  Ids,             // known desktop IDs (Debian's, then Flatpak's), in order
  DefaultFor,      // the default handler of each MIME type, in order
  Category,        // the first entry of a menu category, without `exclude`
  Terminal,        // x-terminal-emulator, then the desktop's terminal setting
  DesktopSettings, // the settings program of XDG_CURRENT_DESKTOP
};

struct Step {
  Look look;
  std::string_view what;  // space-separated IDs, MIME types or a category
  std::string_view exclude = {};
};

struct AppRole {
  std::string_view names;  // space-separated fixed names
  std::vector<Step> steps;
  bool home_folder = false;  // open it on the user's home folder
};

// The roles of the fixed names. Add a program by adding its desktop IDs to
// the first step of its role.
const std::vector<AppRole>& roles() {
  static const std::vector<AppRole> table = {
      {"explorer.exe", {{Look::DefaultFor, "inode/directory"}, {Look::Category, "FileManager"}}, true},
      {"cmd.exe powershell.exe wt.exe", {{Look::Terminal, ""}, {Look::Category, "TerminalEmulator"}}},
      {"calc.exe", {{Look::Category, "Calculator"}}},
      {"notepad.exe notepad++.exe", {{Look::DefaultFor, "text/plain"}, {Look::Category, "TextEditor"}}},
      {"taskmgr.exe", {{Look::Category, "Monitor"}}},
      {"mspaint.exe",
       {{Look::Ids, "org.kde.kolourpaint kolourpaint com.github.PintaProject.Pinta pinta com.github.maoschanz.drawing "
                    "drawing mypaint org.mypaint.MyPaint"},
        {Look::Category, "RasterGraphics", "Viewer"}}},
      {"control.exe", {{Look::DesktopSettings, ""}, {Look::Category, "Settings"}}},
      {"snippingtool.exe",
       {{Look::Ids, "org.gnome.Screenshot org.kde.spectacle xfce4-screenshooter org.flameshot.Flameshot "
                    "mate-screenshot"}}},
      {"cleanmgr.exe", {{Look::Ids, "org.gnome.baobab org.kde.filelight org.bleachbit.BleachBit bleachbit"}}},
      {"charmap.exe", {{Look::Ids, "org.gnome.Characters gucharmap org.kde.kcharselect"}}},
      {"osk.exe", {{Look::Ids, "onboard org.kde.plasma.keyboard florence"}}},
      {"magnify.exe", {{Look::Ids, "org.kde.kmag kmag"}}},
      {"chrome.exe", {{Look::Ids, "google-chrome com.google.Chrome chromium org.chromium.Chromium"}}},
      {"msedge.exe", {{Look::Ids, "microsoft-edge com.microsoft.Edge"}}},
      {"firefox.exe", {{Look::Ids, "firefox-esr firefox org.mozilla.firefox"}}},
      {"brave.exe", {{Look::Ids, "brave-browser com.brave.Browser"}}},
      {"opera.exe", {{Look::Ids, "opera com.opera.Opera"}}},
      {"vivaldi.exe", {{Look::Ids, "vivaldi-stable com.vivaldi.Vivaldi"}}},
      {"winword.exe",
       {{Look::Ids, "libreoffice-writer org.libreoffice.LibreOffice.writer"},
        {Look::DefaultFor, "application/vnd.openxmlformats-officedocument.wordprocessingml.document "
                           "application/vnd.oasis.opendocument.text"}}},
      {"excel.exe",
       {{Look::Ids, "libreoffice-calc org.libreoffice.LibreOffice.calc"},
        {Look::DefaultFor, "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet "
                           "application/vnd.oasis.opendocument.spreadsheet"}}},
      {"powerpnt.exe",
       {{Look::Ids, "libreoffice-impress org.libreoffice.LibreOffice.impress"},
        {Look::DefaultFor, "application/vnd.openxmlformats-officedocument.presentationml.presentation "
                           "application/vnd.oasis.opendocument.presentation"}}},
      {"outlook.exe",
       {{Look::Ids, "thunderbird org.mozilla.Thunderbird org.gnome.Evolution org.kde.kmail2"},
        {Look::DefaultFor, "x-scheme-handler/mailto"}}},
      {"onenote.exe", {{Look::Ids, "com.github.xournalpp.xournalpp xournalpp cherrytree org.kde.kjots"}}},
      {"spotify.exe", {{Look::Ids, "spotify com.spotify.Client"}}},
      {"discord.exe", {{Look::Ids, "discord com.discordapp.Discord"}}},
      {"slack.exe", {{Look::Ids, "slack com.slack.Slack"}}},
      {"zoom.exe", {{Look::Ids, "Zoom us.zoom.Zoom"}}},
      {"teams.exe", {{Look::Ids, "teams-for-linux com.github.IsmaelMartinez.teams_for_linux"}}},
      {"telegram.exe", {{Look::Ids, "org.telegram.desktop telegramdesktop"}}},
      {"whatsapp.exe", {{Look::Ids, "whatsapp-for-linux com.github.eneshecan.WhatsAppForLinux"}}},
      {"vlc.exe", {{Look::Ids, "vlc org.videolan.VLC"}}},
      {"potplayer.exe", {{Look::Ids, "mpv io.mpv.Mpv smplayer org.gnome.Totem"}, {Look::DefaultFor, "video/mp4"}}},
      {"obs64.exe", {{Look::Ids, "com.obsproject.Studio obs"}}},
      {"code.exe code.cmd", {{Look::Ids, "code com.visualstudio.code codium com.vscodium.codium"}}},
  };
  return table;
}

// Settings programs by the names of XDG_CURRENT_DESKTOP.
struct DesktopSettings {
  std::string_view desktop;
  std::string_view ids;
};
constexpr DesktopSettings kSettingsPrograms[] = {
    {"GNOME", "org.gnome.Settings gnome-control-center"},
    {"KDE", "systemsettings org.kde.systemsettings kdesystemsettings"},
    {"XFCE", "xfce-settings-manager"},
    {"X-Cinnamon", "cinnamon-settings"},
    {"MATE", "mate-control-center"},
    {"LXQt", "lxqt-config"},
    {"Budgie", "budgie-control-center"},
    {"Unity", "unity-control-center"},
};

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

// The file behind a program name found through PATH, links followed.
std::string real_program(const std::string& program) {
  if (program.empty()) return {};
  GText found(g_find_program_in_path(program.c_str()));
  if (!found) return {};
  char* real = realpath(found.get(), nullptr);
  if (!real) return {};
  std::string out = real;
  std::free(real);
  return out;
}

std::vector<std::string> desktop_names() {
  std::vector<std::string> names;
  if (const char* current = g_getenv("XDG_CURRENT_DESKTOP"))
    for (auto piece : split_on(current, ':'))
      if (!piece.empty()) names.emplace_back(piece);
  return names;
}

// The settings program that GSettings holds for the terminal, if the
// desktop's schema is installed at all (GSettings aborts on a missing one).
std::string gsettings_string(const char* schema_id, const char* key) {
  GSettingsSchemaSource* source = g_settings_schema_source_get_default();
  if (!source) return {};
  Owned<GSettingsSchema, g_settings_schema_unref> schema(g_settings_schema_source_lookup(source, schema_id, TRUE));
  if (!schema) return {};
  bool has_key = g_settings_schema_has_key(schema.get(), key);
  if (!has_key) return {};
  RefPtr<GSettings> settings(g_settings_new(schema_id));
  GText value(g_settings_get_string(settings.get(), key));
  return value ? value.get() : "";
}

// The desktops' own settings files are small; a FIFO or a huge file of
// their name must not stop the bar.
constexpr long kMaxSettingsFileBytes = 256 * 1024;

std::string key_file_string(const std::string& path, const char* group, const char* key) {
  auto text = read_regular_file(path, kMaxSettingsFileBytes);
  if (!text) return {};
  KeyFilePtr file(g_key_file_new());
  if (!g_key_file_load_from_data(file.get(), text->data(), text->size(), G_KEY_FILE_NONE, nullptr)) return {};
  GText value(g_key_file_get_string(file.get(), group, key, nullptr));
  return value ? value.get() : std::string();
}

std::vector<std::string> config_dirs() {
  std::vector<std::string> dirs{g_get_user_config_dir()};
  for (const char* const* d = g_get_system_config_dirs(); d && *d; ++d) dirs.emplace_back(*d);
  return dirs;
}

} // namespace

std::vector<std::string_view> role_names() {
  std::vector<std::string_view> names;
  for (const auto& role : roles())
    for (auto name : split_on(role.names, ' ')) names.push_back(name);
  return names;
}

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
    }
    entries.push_back(std::move(e));
  }
  return entries;
}

bool DesktopEntry::has_category(std::string_view category) const {
  return std::find(categories.begin(), categories.end(), category) != categories.end();
}

struct DesktopEntries::Impl {
  std::mutex lock;
  ShownEntries entries;
  // Set from GIO's monitor when applications are installed or removed.
  std::shared_ptr<std::atomic<bool>> stale = std::make_shared<std::atomic<bool>>(false);
  RefPtr<GAppInfoMonitor> monitor;
  // Declared after the monitor: disconnected before it is released.
  SignalHandler handler;

  static void changed_cb(GAppInfoMonitor*, gpointer data) noexcept {
    static_cast<std::atomic<bool>*>(data)->store(true);
  }

  ShownEntries snapshot() {
    std::lock_guard hold(lock);
    if (!entries || stale->exchange(false)) {
      ObjectListPtr all(g_app_info_get_all());
      auto read = std::make_shared<std::vector<DesktopEntry>>(shown_entries(all.get()));
      // GIO's own order follows hash tables; the ID order is the same on every run.
      std::sort(read->begin(), read->end(), [](const auto& a, const auto& b) { return a.id < b.id; });
      entries = std::move(read);
    }
    return entries;
  }
};

DesktopEntries::DesktopEntries() : impl_(std::make_unique<Impl>()) {
  impl_->monitor.reset(g_app_info_monitor_get());
  impl_->handler = SignalHandler(
      impl_->monitor.get(), g_signal_connect(impl_->monitor.get(), "changed", G_CALLBACK(Impl::changed_cb), impl_->stale.get()));
}

DesktopEntries::~DesktopEntries() = default;

ShownEntries DesktopEntries::shown() { return impl_->snapshot(); }

std::optional<DesktopEntry> DesktopEntries::find(std::string_view id) {
  std::string wanted = with_suffix(id);
  ShownEntries shown = impl_->snapshot();
  for (const auto& entry : *shown)
    if (entry.id == wanted) return entry;
  return std::nullopt;
}

namespace {

using Entries = std::vector<DesktopEntry>;

const DesktopEntry* by_id(const Entries& entries, std::string_view id) {
  std::string wanted = with_suffix(id);
  for (const auto& e : entries)
    if (e.id == wanted) return &e;
  return nullptr;
}

const DesktopEntry* first_of_ids(const Entries& entries, std::string_view ids) {
  for (auto id : split_on(ids, ' '))
    if (const auto* e = by_id(entries, id)) return e;
  return nullptr;
}

const DesktopEntry* default_for(const Entries& entries, std::string_view types) {
  for (auto type : split_on(types, ' ')) {
    RefPtr<GAppInfo> info(g_app_info_get_default_for_type(std::string(type).c_str(), FALSE));
    if (!info) continue;
    const char* id = g_app_info_get_id(info.get());
    // A handler the menus hide (NoDisplay) is not ours to start.
    if (const auto* e = id ? by_id(entries, id) : nullptr) return e;
  }
  return nullptr;
}

const DesktopEntry* in_category(const Entries& entries, std::string_view category, std::string_view exclude) {
  for (const auto& e : entries)
    if (e.has_category(category) && (exclude.empty() || !e.has_category(exclude))) return &e;
  return nullptr;
}

const DesktopEntry* by_program(const Entries& entries, const std::string& program) {
  if (program.empty()) return nullptr;
  std::string wanted = ascii_lower(base_name(program.c_str()));
  for (const auto& e : entries)
    if (ascii_lower(e.program) == wanted) return &e;
  return nullptr;
}

// Debian's x-terminal-emulator, when it leads to an entry's program (Debian
// installs some terminals behind a ".wrapper" script).
const DesktopEntry* alternatives_terminal(const Entries& entries) {
  std::string target = real_program("x-terminal-emulator");
  if (target.empty()) return nullptr;
  std::string target_name = base_name(target.c_str());
  if (target_name.ends_with(".wrapper")) target_name.resize(target_name.size() - 8);
  for (const auto& e : entries)
    if (!e.program.empty() && (real_program(e.program) == target || e.program == target_name)) return &e;
  return nullptr;
}

// The desktop's own choice: the xdg-terminal-exec lists, then the settings
// of GNOME, Cinnamon and KDE.
const DesktopEntry* desktop_terminal(const Entries& entries) {
  std::vector<std::string> lists;
  for (const auto& dir : config_dirs()) {
    for (const auto& desktop : desktop_names()) lists.push_back(dir + "/" + ascii_lower(desktop) + "-xdg-terminals.list");
    lists.push_back(dir + "/xdg-terminals.list");
  }
  for (const auto& path : lists) {
    auto contents = read_regular_file(path, kMaxSettingsFileBytes);
    if (!contents) continue;
    for (auto line : split_on(*contents, '\n')) {
      auto id = trim_unicode_space(line);
      if (id.empty() || id.starts_with('#')) continue;
      if (const auto* e = by_id(entries, id.substr(0, id.find(':')))) return e;
    }
  }
  for (const auto& desktop : desktop_names()) {
    if (desktop == "GNOME" || desktop == "Unity" || desktop == "Budgie") {
      if (auto* e = by_program(entries, gsettings_string("org.gnome.desktop.default-applications.terminal", "exec")))
        return e;
    } else if (desktop == "X-Cinnamon") {
      if (auto* e = by_program(entries, gsettings_string("org.cinnamon.desktop.default-applications.terminal", "exec")))
        return e;
    } else if (desktop == "KDE") {
      std::string kdeglobals = std::string(g_get_user_config_dir()) + "/kdeglobals";
      if (auto* e = by_id(entries, key_file_string(kdeglobals, "General", "TerminalService"))) return e;
      if (auto* e = by_program(entries, key_file_string(kdeglobals, "General", "TerminalApplication"))) return e;
      if (auto* e = by_id(entries, "org.kde.konsole")) return e;
    }
  }
  return nullptr;
}

const DesktopEntry* desktop_settings(const Entries& entries) {
  for (const auto& desktop : desktop_names())
    for (const auto& known : kSettingsPrograms)
      if (desktop == known.desktop)
        if (const auto* e = first_of_ids(entries, known.ids)) return e;
  return nullptr;
}

const DesktopEntry* run_step(const Entries& entries, const Step& step) {
  switch (step.look) {
  case Look::Ids: return first_of_ids(entries, step.what);
  case Look::DefaultFor: return default_for(entries, step.what);
  case Look::Category: return in_category(entries, step.what, step.exclude);
  case Look::Terminal: {
    if (const auto* e = alternatives_terminal(entries)) return e;
    return desktop_terminal(entries);
  }
  case Look::DesktopSettings: return desktop_settings(entries);
  }
  return nullptr;
}

std::string home_uri() {
  GText uri(g_filename_to_uri(g_get_home_dir(), nullptr, nullptr));
  return uri ? uri.get() : "";
}

// The only entry of GIO's best-scored group that the menus show, if there
// is exactly one.
const DesktopEntry* searched(const Entries& entries, std::string_view name) {
  GStrvVector groups(g_desktop_app_info_search(std::string(name).c_str()));
  const DesktopEntry* found = nullptr;
  int count = 0;
  if (groups && groups.get()[0])
    for (gchar** id = groups.get()[0]; *id; ++id)
      if (const auto* e = by_id(entries, *id)) {
        found = e;
        ++count;
      }
  return count == 1 ? found : nullptr;
}

} // namespace

std::optional<ResolvedApp> DesktopEntries::resolve_role(std::string_view lower_name) {
  for (const auto& role : roles()) {
    auto names = split_on(role.names, ' ');
    if (std::find(names.begin(), names.end(), lower_name) == names.end()) continue;
    ShownEntries shown = impl_->snapshot();
    const Entries& entries = *shown;
    for (const auto& step : role.steps)
      if (const auto* e = run_step(entries, step)) {
        ResolvedApp app{e->id, {}};
        if (role.home_folder) app.uris.push_back(home_uri());
        return app;
      }
    return std::nullopt;
  }
  return std::nullopt;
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
