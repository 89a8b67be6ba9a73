// The installed applications that the desktop's menus show, searchable as
// the user types: names, generic names, keywords, program names and IDs,
// compared without case or accents, word starts before substrings.
#pragma once

#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"

typedef struct _GList GList;

namespace pellix {

struct AppEntry {
  std::string id;          // desktop ID, e.g. "org.gnome.Calculator.desktop"
  std::string name;        // display name, in the user's locale
  std::string generic;     // generic name, may be empty
  std::string comment;     // comment, may be empty
  std::vector<std::string> keywords;
  std::string program;     // Exec's program, without its folder
};

struct AppMatch {
  std::string id;
  std::string name;
  std::string comment;  // the generic name, else the comment
};

inline constexpr std::size_t kMaxAppMatches = 8;
inline constexpr std::size_t kMaxAppQueryBytes = 256;

// Text as it is compared: NFKD without combining marks, case-folded.
std::string fold_for_search(std::string_view text);

// A prepared, immutable list of entries.
class AppCatalog {
public:
  explicit AppCatalog(std::vector<AppEntry> entries);

  // Best first, at most `limit`. A query of fewer than 2 characters (after
  // trimming and cutting to 256 bytes) matches nothing.
  std::vector<AppMatch> search(std::string_view query, std::size_t limit = kMaxAppMatches) const;
  std::size_t size() const { return entries_.size(); }

private:
  // The fields as they are compared.
  struct Prepared {
    std::string name, generic, program, id;
    std::vector<std::string> keywords;
  };
  std::vector<AppEntry> entries_;
  std::vector<Prepared> prepared_;
};

// The entries of a list of GAppInfo that the menus show (g_app_info_should_show).
std::vector<AppEntry> shown_entries(GList* app_infos);

// The catalog of what is installed, built on first use and again after
// the set of installed applications changed. Thread-safe: searches run on
// the task pool.
class AppIndex {
public:
  AppIndex();
  ~AppIndex();
  AppIndex(const AppIndex&) = delete;
  AppIndex& operator=(const AppIndex&) = delete;

  // Follows installs and removals; call on the main thread, whose loop
  // delivers the desktop's change notices.
  void watch();
  // Drops the catalog; the next search builds a new one.
  void invalidate();
  std::shared_ptr<const AppCatalog> catalog();

private:
  std::mutex mutex_;
  std::shared_ptr<const AppCatalog> catalog_;
  void* monitor_ = nullptr;  // GAppInfoMonitor, once watching
  unsigned long handler_ = 0;
};

// search_apps's answer: [{id, name, comment}, ...].
Json matches_to_json(const std::vector<AppMatch>& matches);

} // namespace pellix
