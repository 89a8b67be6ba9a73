// Installed programs as the desktop's menus show them: the desktop entries
// (GIO's GDesktopAppInfo) that a program name from the page may resolve to.
// Only entries that the menus show can ever come out of here, and nothing
// here runs a command line: callers start an entry by its ID.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

typedef struct _GList GList;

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

// One shown desktop entry, as read from its file. Names are the user's
// locale's; the untranslated ones (base_*) are kept only where they
// differ, so that a name typed in English finds a program shown in French.
struct DesktopEntry {
  std::string id;       // "org.example.Editor.desktop"
  std::string name;     // display name in the user's locale
  std::string program;  // Exec's first word without its path
  std::vector<std::string> categories;
  std::string generic;  // generic name, may be empty
  std::string comment;  // may be empty
  std::vector<std::string> keywords;
  std::string base_name;
  std::string base_generic;
  std::vector<std::string> base_keywords;  // those not among `keywords`
  std::vector<DesktopAction> actions;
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

// The entries of a list of GAppInfo that the menus show, in the list's
// order, their texts made valid UTF-8. An entry read from a file by hand has
// no ID: its file name is one. An entry whose ID fails is_desktop_id (a file
// name that is not UTF-8) is left out: the page could not name it back.
std::vector<DesktopEntry> shown_entries(GList* app_infos);

// The entry of that ID, with or without ".desktop"; case is kept.
const DesktopEntry* entry_by_id(const std::vector<DesktopEntry>& entries, std::string_view id);
// The entry whose program is that of `program` (a name or a path),
// without regard to ASCII case.
const DesktopEntry* entry_by_program(const std::vector<DesktopEntry>& entries, const std::string& program);

// One reading of the installed entries; the same object until they change.
using ShownEntries = std::shared_ptr<const std::vector<DesktopEntry>>;

// What a name resolves to: the entry to start and what to hand it (the
// file manager gets the home folder).
struct ResolvedApp {
  std::string id;
  std::vector<std::string> uris;
  bool operator==(const ResolvedApp&) const = default;
};

class DesktopEntries {
public:
  DesktopEntries();
  ~DesktopEntries();
  DesktopEntries(const DesktopEntries&) = delete;
  DesktopEntries& operator=(const DesktopEntries&) = delete;

  // Every entry the desktop's menus show, by ID. Read once and again after
  // GIO reports a change of the installed applications.
  ShownEntries shown();
  // Calls `ready` once a reading of the entries has completed: at once
  // when one has, else later from the main loop, starting a reading on a
  // thread of its own. The main thread never waits for a reading: a file
  // in an applications folder that never ends (a FIFO) would hold GIO's
  // reading, and everything waiting for it, for ever. Everything else here
  // reads when it must, so runs off the main thread.
  void when_read(std::move_only_function<void()> ready);
  // A shown entry by its ID, with or without ".desktop"; case is kept.
  std::optional<DesktopEntry> find(std::string_view id);

  // A fixed name of the allow-list, in lower case ("calc.exe"), through its
  // role (app_roles.h).
  std::optional<ResolvedApp> resolve_role(std::string_view lower_name);
  // Any other name that passed the name check: a shown entry whose ID (with
  // or without ".desktop"), program name or display name equals it without
  // regard to case, else GIO's search when its best group holds exactly one
  // shown entry. Nothing for a name that carries options ("xterm -e sh").
  std::optional<ResolvedApp> resolve_name(std::string_view name);

private:
  struct Impl;
  std::shared_ptr<Impl> impl_;
};

} // namespace pellix
