// Installed programs as the desktop's menus show them: the desktop entries
// that a program name from the page may resolve to. The applications
// folders are listed here, and each file read through the bounded reader
// (core/regular_file.h) and judged from its key file as the menus judge it:
// GIO's own scan opens every file, a FIFO for ever, and reads a huge one
// whole; and any GDesktopAppInfo GIO makes reads every mimeapps.list first,
// with its lock held. Only entries that the menus show can ever come out of here,
// and nothing here runs a command line: callers start an entry by its ID.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pellix {

// One of an entry's `Actions=` ("New Private Window"), as the menus offer it.
struct DesktopAction {
  std::string key;        // its name in Actions= and its group's
  std::string name;       // in the user's locale
  std::string base_name;  // untranslated, when it differs from `name`
};

// An entry offers at most this many actions: a file with hundreds would
// otherwise crowd the list and the memory of the search.
inline constexpr std::size_t kMaxDesktopActions = 32;
// Longer than any action key a desktop offers.
inline constexpr std::size_t kMaxActionKeyBytes = 64;

// What one field of an entry may hold, in bytes: longer than any real
// one, and what a file of a megabyte of comment costs the search and the page.
inline constexpr std::size_t kMaxEntryNameBytes = 256;     // names, generic names, action names
inline constexpr std::size_t kMaxEntryCommentBytes = 512;
inline constexpr std::size_t kMaxEntryWordBytes = 64;      // a keyword, a category
inline constexpr std::size_t kMaxEntryWords = 48;          // keywords, categories
inline constexpr std::size_t kMaxEntryMimeTypes = 512;     // a media player lists a few hundred
// Larger than any desktop file a real program installs.
inline constexpr long kMaxDesktopFileBytes = 1 << 20;

// One shown desktop entry, as read from its file. Names are the user's
// locale's; the untranslated ones (base_*) are kept only where they
// differ, so that a name typed in English finds a program shown in French.
struct DesktopEntry {
  std::string id;       // "org.example.Editor.desktop"
  std::string path;     // the file it was read from
  std::string name;     // display name in the user's locale
  std::string program;  // the program Exec runs, past any wrapper (program_of_command_line)
  std::vector<std::string> categories;
  std::string generic;  // generic name, may be empty
  std::string comment;  // may be empty
  std::vector<std::string> keywords;
  std::string base_name;
  std::string base_generic;
  std::vector<std::string> base_keywords;  // those not among `keywords`
  std::vector<DesktopAction> actions;
  std::vector<std::string> mime_types;
  bool has_category(std::string_view category) const;
  const DesktopAction* action(std::string_view key) const;
};

// Whether `key` can name an action as the page sends it back: 1 to
// kMaxActionKeyBytes of ASCII letters, digits and '-', as desktop files
// name their action groups.
bool is_action_key(std::string_view key);

// Longer than any file name the system allows.
inline constexpr std::size_t kMaxDesktopIdBytes = 255;

// Whether `id` can name an installed entry, as the page sends it back: valid
// UTF-8 ending in ".desktop", at most kMaxDesktopIdBytes, without a path
// separator, "..", or control characters. It is only ever looked up among
// the shown entries, never opened as a path.
bool is_desktop_id(std::string_view id);

// Where the installed applications and their MIME associations are read
// from, most important first.
struct DesktopFolders {
  std::vector<std::string> data;      // $XDG_DATA_HOME, then $XDG_DATA_DIRS
  std::vector<std::string> config;    // $XDG_CONFIG_HOME, then $XDG_CONFIG_DIRS
  std::vector<std::string> desktops;  // $XDG_CURRENT_DESKTOP's names, in lower case
  // As the environment says at the call.
  static DesktopFolders from_environment();
};

// The entry of the desktop file `path` under the ID `id`, when the menus
// show it and a click can start it; its texts valid UTF-8 and cut to the
// caps above. Nothing for a file that is not a regular one of at most
// kMaxDesktopFileBytes, nor for an ID that fails is_desktop_id (a file
// name that is not UTF-8: the page could not name it back).
std::optional<DesktopEntry> read_desktop_entry(const std::string& id, const std::string& path);

// Every shown entry of the applications folders of `folders.data`; for an
// ID found in several, the most important folder's file (which may hide it).
// `progress`, if given, sees the entries read so far after each file.
std::vector<DesktopEntry> read_installed(const DesktopFolders& folders,
                                         const std::function<void(const std::vector<DesktopEntry>&)>& progress = {});

// The program a desktop entry's command line runs, without its path: past
// the launchers and wrappers that run another ("env A=1 foo", "sh -c 'exec
// foo'", "flatpak run --command=foo org.example.Foo"); empty when only the
// entry's ID names it ("flatpak run org.example.Foo").
std::string program_of_command_line(std::string_view exec);

// The entry that handles `mime_type` by default, as the desktop's
// mimeapps.list files say (read through the bounded reader), else the
// first entry that lists the type and that no list removes.
const DesktopEntry* default_entry_for(const std::vector<DesktopEntry>& entries, std::string_view mime_type,
                                      const DesktopFolders& folders);

// The entry of that ID, with or without ".desktop"; case is kept.
const DesktopEntry* entry_by_id(const std::vector<DesktopEntry>& entries, std::string_view id);
// The entry whose program is that of `program` (a name or a path),
// without regard to ASCII case.
const DesktopEntry* entry_by_program(const std::vector<DesktopEntry>& entries, const std::string& program);

// One reading of the installed entries; the same object until they change.
using ShownEntries = std::shared_ptr<const std::vector<DesktopEntry>>;

// What is known of the installed entries: a complete reading, or while the
// first one goes on, what it has read so far.
struct KnownEntries {
  ShownEntries entries;  // never null
  bool reading = false;  // a reading goes on: entries may be missing
};

// What a name resolves to: the entry to start and what to hand it (the
// file manager gets the home folder).
struct ResolvedApp {
  std::string id;
  std::vector<std::string> uris;
  bool operator==(const ResolvedApp&) const = default;
};

class DesktopEntries {
public:
  // The folders of the environment at each reading.
  DesktopEntries();
  // What reads the entries, given what to tell of its progress.
  using Reader = std::function<std::vector<DesktopEntry>(const std::function<void(const std::vector<DesktopEntry>&)>&)>;
  // Always these folders, read by `reader` if given (tests).
  explicit DesktopEntries(DesktopFolders folders, Reader reader = {});
  ~DesktopEntries();
  DesktopEntries(const DesktopEntries&) = delete;
  DesktopEntries& operator=(const DesktopEntries&) = delete;

  // What is known of the entries the desktop's menus show, in ID order.
  // Starts a reading, on a thread of its own, when there has been none or
  // the applications folders changed since, and waits for it until it has
  // run for kReadingWait at most: a file that never ends (on a stalled
  // network folder) holds only that thread, never a caller nor a lock a
  // caller needs. Waits, so called off the main thread.
  KnownEntries known();
  ShownEntries shown() { return known().entries; }
  // A shown entry by its ID, with or without ".desktop"; case is kept.
  std::optional<DesktopEntry> find(std::string_view id);

  // A fixed name of the allow-list, in lower case ("calc.exe"), through its
  // role (app_roles.h).
  std::optional<ResolvedApp> resolve_role(std::string_view lower_name);
  // Any other name that passed the name check: a shown entry whose ID (with
  // or without ".desktop"), program name or display name equals it without
  // regard to case, else the one entry whose name, generic name, keywords
  // or program start with its words best. Nothing for a name that carries
  // options ("xterm -e sh").
  std::optional<ResolvedApp> resolve_name(std::string_view name);

  // How long a caller waits for a reading, counted from its start.
  static constexpr int kReadingWaitMs = 2000;

private:
  struct Impl;
  std::shared_ptr<Impl> impl_;
};

} // namespace pellix
