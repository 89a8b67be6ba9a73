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
#include "services/desktop_entries.h"

namespace pellix {

// What the search compares of an entry: its name, generic name, keywords,
// program and ID.
using AppEntry = DesktopEntry;

struct AppMatch {
  std::string id;
  std::string name;
  std::string comment;  // the generic name, else the comment
};

inline constexpr std::size_t kMaxAppMatches = 8;
inline constexpr std::size_t kMaxAppQueryBytes = 256;

// Text as it is compared: NFKD without combining marks, case-folded.
std::string fold_for_search(std::string_view text);

// A prepared, immutable list of entries; the entries themselves are shared
// with the reading they come from, not copied.
class AppCatalog {
public:
  explicit AppCatalog(ShownEntries entries);
  explicit AppCatalog(std::vector<AppEntry> entries);

  // Best first, at most `limit`. A query of fewer than 2 characters (after
  // trimming and cutting to 256 bytes) matches nothing.
  std::vector<AppMatch> search(std::string_view query, std::size_t limit = kMaxAppMatches) const;
  std::size_t size() const { return entries_->size(); }

private:
  // The fields as they are compared.
  struct Prepared {
    std::string name, generic, program, id;
    std::vector<std::string> keywords;
  };
  ShownEntries entries_;
  std::vector<Prepared> prepared_;
};

// The catalog of what is installed, built on first use and again after
// the set of installed applications changed. Thread-safe: searches run on
// the task pool.
class AppIndex {
public:
  explicit AppIndex(std::shared_ptr<DesktopEntries> entries);

  std::shared_ptr<const AppCatalog> catalog();

private:
  std::shared_ptr<DesktopEntries> entries_;
  std::mutex mutex_;
  ShownEntries source_;  // what the catalog was built from
  std::shared_ptr<const AppCatalog> catalog_;
};

// search_apps's answer: [{id, name, comment}, ...].
Json matches_to_json(const std::vector<AppMatch>& matches);

} // namespace pellix
