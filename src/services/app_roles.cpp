/*
 * Finds the desktop entry that plays the role of a fixed program name, among the entries the
 * caller passes in. The name selects a row of a constant table, and the steps of that row run in
 * order until one yields an entry. The lookup helpers return a pointer into the caller's list, or
 * null, which sends the search on to the next candidate or step. No answer is kept between calls:
 * the table is the one shared state, built once and then read-only, while settings files, PATH and
 * desktop names are consulted again each time.
 */
#include "services/app_roles.h"

#include <gio/gio.h>

#include <algorithm>
#include <cstdlib>

#include "core/config_home.h"
#include "core/glib_ptr.h"
#include "core/regular_file.h"
#include "services/text.h"

namespace pellix {

namespace {

using Entries = std::vector<DesktopEntry>;

// How a role looks for its program, step by step.
enum class Look {
  // The order of the IDs is the order of preference, so the first one present among the entries
  // wins, however the entries themselves are sorted.
  Ids,             // known desktop IDs (Debian's, then Flatpak's), in order
  DefaultFor,      // the default handler of each MIME type, in order
  // Here the order of the caller's entries decides, as several programs may share a category.
  Category,        // the first entry of a menu category, without `exclude`
  Terminal,        // x-terminal-emulator, then the desktop's terminal setting
  DesktopSettings, // the settings program of XDG_CURRENT_DESKTOP
};

// The views own nothing, so what they point to must outlive the table; string literals do.
// Terminal and DesktopSettings steps ignore `what` and leave it empty.
struct Step {
  Look look;
  std::string_view what;  // space-separated IDs, MIME types or a category
  std::string_view exclude = {};
};

// Names are compared exactly with a lower-case request, so they must be written in lower case
// here. Steps run from the most specific to the fallback.
struct AppRole {
  std::string_view names;  // space-separated fixed names
  std::vector<Step> steps;
  bool home_folder = false;  // open it on the user's home folder
};

// The roles of the fixed names. Add a program by adding its desktop IDs to
// the first step of its role.
const std::vector<AppRole>& roles() {
  // Initialised once, on the first call, which C++ makes thread-safe. Pointers to its rows
  // therefore stay valid for the life of the process. Three names may share one row: cmd.exe,
  // powershell.exe and wt.exe all lead to the terminal.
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
// Desktop names are matched with their case, as in "X-Cinnamon". Within a row the IDs are
// alternatives in order of preference: for GNOME, org.gnome.Settings is tried before
// gnome-control-center.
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

// The file behind a program name found through PATH, links followed.
std::string real_program(const std::string& program) {
  if (program.empty()) return {};
  // An absolute path is accepted too: GLib returns it when it is an executable file, without
  // searching PATH.
  GText found(g_find_program_in_path(program.c_str()));
  if (!found) return {};
  // With a null buffer realpath allocates the result with malloc, so it is released with free and
  // not through GText.
  char* real = realpath(found.get(), nullptr);
  if (!real) return {};
  std::string out = real;
  std::free(real);
  return out;
}

// The variable is a colon-separated list, most specific name first: "ubuntu:GNOME" gives
// {"ubuntu", "GNOME"}. Unset, it gives an empty list, and the lookups that go by desktop name find
// nothing.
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
  // GLib keeps ownership of the default source, so it is not released here; the schema looked up
  // below is a reference of ours, hence Owned.
  GSettingsSchemaSource* source = g_settings_schema_source_get_default();
  if (!source) return {};
  Owned<GSettingsSchema, g_settings_schema_unref> schema(g_settings_schema_source_lookup(source, schema_id, TRUE));
  if (!schema) return {};
  // g_settings_get_string aborts the process on a key the schema lacks, just as g_settings_new
  // does on a missing schema, so both are checked before either call.
  bool has_key = g_settings_schema_has_key(schema.get(), key);
  if (!has_key) return {};
  RefPtr<GSettings> settings(g_settings_new(schema_id));
  GText value(g_settings_get_string(settings.get(), key));
  return value ? value.get() : "";
}

// The desktops' own settings files are small; a FIFO or a huge file of
// their name must not stop the bar.
constexpr long kMaxSettingsFileBytes = 256 * 1024;

// An unreadable file, one that does not parse, and an absent group or key all give the same empty
// string; callers cannot tell them apart.
std::string key_file_string(const std::string& path, const char* group, const char* key) {
  auto text = read_regular_file(path, kMaxSettingsFileBytes);
  if (!text) return {};
  KeyFilePtr file(g_key_file_new());
  if (!g_key_file_load_from_data(file.get(), text->data(), text->size(), G_KEY_FILE_NONE, nullptr)) return {};
  GText value(g_key_file_get_string(file.get(), group, key, nullptr));
  return value ? value.get() : std::string();
}

// Read from the environment at each call: GLib's answers are its first ones.
std::vector<std::string> config_dirs() {
  // The user's folder comes first, so that a user's list is read before the system's.
  std::vector<std::string> dirs;
  if (auto home = user_config_home()) dirs.push_back(*home);
  for (auto& dir : system_config_dirs()) dirs.push_back(std::move(dir));
  return dirs;
}

// The pointer refers to an element of `entries` and is valid as long as that vector is left
// unchanged.
const DesktopEntry* first_of_ids(const Entries& entries, std::string_view ids) {
  for (auto id : split_on(ids, ' '))
    if (const auto* e = entry_by_id(entries, id)) return e;
  return nullptr;
}

// GIO's own answer (g_app_info_get_default_for_type) reads every
// applications folder and mimeapps.list with its lock held, a FIFO for ever.
const DesktopEntry* default_for(const Entries& entries, std::string_view types, const DesktopFolders& folders) {
  // Types are alternatives too: for winword.exe the OpenDocument type is asked for when no shown
  // entry handles the Word type.
  for (auto type : split_on(types, ' '))
    // A handler the menus hide (NoDisplay) is not among the entries: not ours to start.
    if (const auto* e = default_entry_for(entries, type, folders)) return e;
  return nullptr;
}

// `exclude` drops entries that carry both categories: for mspaint.exe, a RasterGraphics program
// that is also a Viewer is passed over and the search goes on to the next entry.
const DesktopEntry* in_category(const Entries& entries, std::string_view category, std::string_view exclude) {
  for (const auto& e : entries)
    if (e.has_category(category) && (exclude.empty() || !e.has_category(exclude))) return &e;
  return nullptr;
}

// Debian's x-terminal-emulator, when it leads to an entry's program (Debian
// installs some terminals behind a ".wrapper" script).
const DesktopEntry* alternatives_terminal(const Entries& entries) {
  std::string target = real_program("x-terminal-emulator");
  if (target.empty()) return nullptr;
  GText base(g_path_get_basename(target.c_str()));
  std::string target_name = base.get();
  // 8 is the length of ".wrapper": "gnome-terminal.wrapper" has 22 characters and becomes
  // "gnome-terminal".
  if (target_name.ends_with(".wrapper")) target_name.resize(target_name.size() - 8);
  // Two ways to match: both commands lead to the same real file, or the entry's program is the
  // bare name left after the suffix was cut. The second is needed for wrappers, since the script
  // and the terminal it starts are different files.
  for (const auto& e : entries)
    if (!e.program.empty() && (real_program(e.program) == target || e.program == target_name)) return &e;
  return nullptr;
}

// The desktop's own choice: the xdg-terminal-exec lists, then the settings
// of GNOME, Cinnamon and KDE.
const DesktopEntry* desktop_terminal(const Entries& entries) {
  // All candidate paths are gathered first, folder by folder. With desktops "ubuntu:GNOME" each
  // folder gives ubuntu-xdg-terminals.list, gnome-xdg-terminals.list and xdg-terminals.list, so a
  // general list of the user's folder still comes before a desktop's list in a system folder.
  std::vector<std::string> lists;
  for (const auto& dir : config_dirs()) {
    for (const auto& desktop : desktop_names()) {
      GText lower(g_ascii_strdown(desktop.c_str(), -1));
      lists.push_back(dir + "/" + lower.get() + "-xdg-terminals.list");
    }
    lists.push_back(dir + "/xdg-terminals.list");
  }
  for (const auto& path : lists) {
    auto contents = read_regular_file(path, kMaxSettingsFileBytes);
    if (!contents) continue;
    for (auto line : split_on(*contents, '\n')) {
      auto id = trim_unicode_space(line);
      if (id.empty() || id.starts_with('#')) continue;
      // A line may name an action after a colon: "foo.desktop:new" is looked up as "foo.desktop".
      // Without a colon, find gives npos and substr keeps the whole line. A listed terminal that
      // is not among the entries does not end the search; the next line is tried.
      if (const auto* e = entry_by_id(entries, id.substr(0, id.find(':')))) return e;
    }
  }
  // Reached when no list named a shown entry. Desktop names are tried in their own order, and one
  // without a branch here, such as "XFCE", is passed over.
  for (const auto& desktop : desktop_names()) {
    if (desktop == "GNOME" || desktop == "Unity" || desktop == "Budgie") {
      if (auto* e = entry_by_program(entries, gsettings_string("org.gnome.desktop.default-applications.terminal", "exec")))
        return e;
    } else if (desktop == "X-Cinnamon") {
      if (auto* e = entry_by_program(entries, gsettings_string("org.cinnamon.desktop.default-applications.terminal", "exec")))
        return e;
    } else if (desktop == "KDE") {
      auto home = user_config_home();
      if (!home) continue;
      std::string kdeglobals = *home + "/kdeglobals";
      // From the most exact to the most general: the entry ID that KDE stores, then the program
      // name, then Konsole when neither leads to a shown entry.
      if (auto* e = entry_by_id(entries, key_file_string(kdeglobals, "General", "TerminalService"))) return e;
      if (auto* e = entry_by_program(entries, key_file_string(kdeglobals, "General", "TerminalApplication"))) return e;
      if (auto* e = entry_by_id(entries, "org.kde.konsole")) return e;
    }
  }
  return nullptr;
}

// The outer loop runs over the session's names, so their order decides and not the table's. A
// desktop whose settings programs are all absent does not stop the search: the next name gets its
// turn.
const DesktopEntry* desktop_settings(const Entries& entries) {
  for (const auto& desktop : desktop_names())
    for (const auto& known : kSettingsPrograms)
      if (desktop == known.desktop)
        if (const auto* e = first_of_ids(entries, known.ids)) return e;
  return nullptr;
}

// Null means that this step found nothing, and the caller moves on to the next. The switch has no
// default, so that compilers can warn when a new Look has no case.
const DesktopEntry* run_step(const Entries& entries, const Step& step, const DesktopFolders& folders) {
  switch (step.look) {
  case Look::Ids: return first_of_ids(entries, step.what);
  case Look::DefaultFor: return default_for(entries, step.what, folders);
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

// The comparison is with whole names, so "notepad" does not match "notepad.exe". The pointer leads
// into the static table and stays valid.
const AppRole* role_of(std::string_view lower_name) {
  for (const auto& role : roles()) {
    auto names = split_on(role.names, ' ');
    if (std::find(names.begin(), names.end(), lower_name) != names.end()) return &role;
  }
  return nullptr;
}

} // namespace

// The views point into the table's string literals, so they remain usable after the call.
std::vector<std::string_view> role_names() {
  std::vector<std::string_view> names;
  for (const auto& role : roles())
    for (auto name : split_on(role.names, ' ')) names.push_back(name);
  return names;
}

// True says that a role exists, not that a program for it is installed; resolve_role may still
// come back empty.
bool is_role_name(std::string_view lower_name) { return role_of(lower_name) != nullptr; }

std::optional<ResolvedApp> resolve_role(const std::vector<DesktopEntry>& entries, std::string_view lower_name,
                                        const DesktopFolders& folders) {
  const AppRole* role = role_of(lower_name);
  if (!role) return std::nullopt;
  for (const auto& step : role->steps)
    if (const auto* e = run_step(entries, step, folders)) {
      // The ID is copied, so the result does not depend on `entries` living on.
      ResolvedApp app{e->id, {}};
      if (role->home_folder) app.uris.push_back(home_uri());
      return app;
    }
  return std::nullopt;
}

} // namespace pellix
