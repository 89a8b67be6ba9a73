// The installed applications that the desktop's menus show, and their
// actions, searchable as the user types: names, generic names, keywords
// (in the user's language and untranslated), program names and IDs,
// compared without case or accents; word starts before substrings, then
// initials, then words with a typo; what the user launches often and
// lately first among matches alike.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/result.h"
#include "services/desktop_entries.h"
#include "services/launch_history.h"

namespace pellix {

// What the search compares of an entry: its names, generic names and
// keywords (localised and untranslated), program and ID, and its actions.
using AppEntry = DesktopEntry;

// A row of the list: a program, or one of its actions.
struct AppMatch {
  std::string id;
  std::string name;         // the program's name
  std::string comment;      // the generic name, else the comment
  std::string action;       // the action's key; empty for the program itself
  std::string action_name;  // the action's name, when there is an action
  bool operator==(const AppMatch&) const = default;
};

inline constexpr std::size_t kMaxAppMatches = 8;
inline constexpr std::size_t kMaxAppQueryBytes = 256;

// Text as it is compared: NFKD without combining marks, case-folded.
std::string fold_for_search(std::string_view text);

// Edits a query word of `letters` characters may differ by from a word
// start and still match: none below 4 letters, one up to 6, two from 7.
int typo_budget(std::size_t letters);

// The fewest edits (insertions, deletions, substitutions, transpositions
// of neighbours) that turn `word` into a prefix of `target`, or
// `budget` + 1 when more than `budget` are needed.
int prefix_edit_distance(std::u32string_view word, std::u32string_view target, int budget);

// What usage adds to a match's score for a launch weight (launch_weight):
// it grows slowly with use and stays below the gap between a whole-name
// match and a mere prefix.
double usage_bonus(double weight);

// A prepared, immutable list of entries; the entries themselves are shared
// with the reading they come from, not copied.
class AppCatalog {
public:
  explicit AppCatalog(ShownEntries entries);
  explicit AppCatalog(std::vector<AppEntry> entries);

  // Best first, at most `limit`. A query of fewer than 2 characters (after
  // trimming and cutting to 256 bytes) matches nothing. Matches by prefix,
  // substring or initials come first; below all of them, matches with a
  // typo. `usage` holds a launch weight per entry (the catalog's order),
  // or nothing.
  std::vector<AppMatch> search(std::string_view query, std::size_t limit = kMaxAppMatches,
                               std::span<const float> usage = {}) const;
  std::size_t size() const { return entries_->size(); }
  // The index of the entry of that ID, if any.
  std::optional<std::size_t> index_of(std::string_view id) const;
  // Bytes of the prepared texts and tables (the entries are the reading's).
  std::size_t prepared_bytes() const;

private:
  enum class Kind : std::uint8_t {
    Name, BaseName, Generic, BaseGeneric, Keyword, Program, Id, Initials,
    ActionName, BaseActionName, Parent, FullId,
  };
  // One folded text of an item, in `text_`.
  struct Field {
    std::uint32_t offset;
    std::uint16_t length;
    Kind kind;
  };
  // A program (action < 0) or one of its actions, with its fields
  // `fields_[first, end)` and a bit per letter its typo-searchable texts hold.
  struct Item {
    std::uint32_t entry;
    std::int32_t action;
    std::uint32_t first;
    std::uint32_t end;
    std::uint64_t letters;
  };
  struct QueryWord;
  void prepare();
  void add_field(Kind kind, std::string_view folded, Item& item);
  std::string_view text_of(const Field& f) const { return {text_.data() + f.offset, f.length}; }
  int exact_score(const Item& item, const QueryWord& word, bool& in_action) const;
  int typo_score(const Item& item, const QueryWord& word, bool& in_action) const;

  ShownEntries entries_;
  std::string text_;
  std::vector<Field> fields_;
  std::vector<Item> items_;
  std::vector<std::uint32_t> by_id_;  // entry indexes in ID order
};

// The launch weight of each entry of `catalog`, in its order, from the
// weights by ID (LaunchHistory::weights).
std::vector<float> launch_usage(const AppCatalog& catalog, const std::unordered_map<std::string, double>& weights);

// search_apps's answer: the rows, and whether applications are still being
// read (the rows come from what is known so far).
struct AppAnswer {
  std::vector<AppMatch> rows;
  bool reading = false;
};

// The catalog of what is installed, built on first use and again after
// the set of installed applications changed, and the usage that ranks it.
// Thread-safe: searches run on the task pool. A catalog is built outside
// the lock and swapped in: no search waits for another's building.
class AppIndex {
public:
  explicit AppIndex(std::shared_ptr<DesktopEntries> entries, LaunchHistory* history = nullptr);

  std::shared_ptr<const AppCatalog> catalog();
  // The catalog's answer, ranked with the launch history.
  std::vector<AppMatch> search(std::string_view query, std::size_t limit = kMaxAppMatches);
  AppAnswer answer(std::string_view query, std::size_t limit = kMaxAppMatches);

private:
  std::shared_ptr<const AppCatalog> catalog_of(const ShownEntries& shown);

  std::shared_ptr<DesktopEntries> entries_;
  LaunchHistory* history_;
  std::mutex mutex_;
  ShownEntries source_;  // what the catalog was built from
  std::shared_ptr<const AppCatalog> catalog_;
  // The launch weights by entry, for that catalog and those weights.
  std::shared_ptr<const std::unordered_map<std::string, double>> weights_;
  std::shared_ptr<const AppCatalog> usage_catalog_;
  std::shared_ptr<const std::vector<float>> usage_;
};

// The rows as JSON: [{id, name, comment[, action, action_name]}, ...].
Json matches_to_json(const std::vector<AppMatch>& matches);
// search_apps's answer: {"apps": rows, "reading": bool}.
Json answer_to_json(const AppAnswer& answer);

} // namespace pellix
