#include "services/app_index.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <tuple>

#include <glib.h>

#include "core/glib_ptr.h"
#include "services/text.h"

namespace pellix {

namespace {

// Field weights: a hit in the name counts most, a hit inside a word least.
struct Weights {
  int prefix;
  int word_start;
  int inside;
};
constexpr Weights kName{90, 80, 40};
constexpr Weights kBaseName{85, 75, 35};
constexpr Weights kGeneric{70, 65, 30};
constexpr Weights kKeyword{60, 60, 25};
constexpr Weights kProgram{55, 50, 25};
constexpr Weights kId{50, 50, 20};
constexpr Weights kActionName{85, 75, 35};
constexpr Weights kParent{60, 55, 25};
constexpr int kWholeName = 100;
// The query is all the initials of the name's words, or their start.
constexpr int kAllInitials = 85;
constexpr int kInitialsStart = 60;
// A word start reached with a typo counts this much less than without.
constexpr int kTypoPenalty = 30;
constexpr int kPerEdit = 10;
// Usage never adds more than this: less than a whole name's match.
constexpr double kMaxUsageBonus = 40;
// A field is cut to this many bytes: no real name is longer, and offsets stay small.
constexpr std::size_t kMaxFieldBytes = 1024;
// Fields of one item beyond these (a file with thousands of keywords) are left out.
constexpr std::size_t kMaxItemFields = 64;
// Query words longer than this get no typo search: nobody mistypes a sentence.
constexpr std::size_t kMaxTypoLetters = 32;

bool is_separator(char c) {
  auto u = static_cast<unsigned char>(c);
  return u < 0x80 && !g_ascii_isalnum(c);
}

// How `word` occurs in `field`: at its start, at the start of one of its
// words, inside a word, or not at all (0).
int score_in(std::string_view field, std::string_view word, const Weights& w) {
  if (field.empty() || word.empty()) return 0;
  if (field.starts_with(word)) return w.prefix;
  int best = 0;
  for (auto at = field.find(word); at != std::string_view::npos; at = field.find(word, at + 1)) {
    if (is_separator(field[at - 1])) return w.word_start;
    best = w.inside;
  }
  return best;
}

std::vector<std::string> split_words(std::string_view text) {
  std::vector<std::string> words;
  std::size_t start = 0;
  while (start < text.size()) {
    auto end = text.find(' ', start);
    if (end == std::string_view::npos) end = text.size();
    if (end > start) words.emplace_back(text.substr(start, end - start));
    start = end + 1;
  }
  return words;
}

// The query cut to 256 bytes on a character boundary, valid UTF-8, with
// every kind of white space made a plain space.
std::string clean_query(std::string_view raw) {
  // An empty view may have no data at all, which GLib refuses.
  if (raw.empty()) return {};
  GText valid(g_utf8_make_valid(raw.data(), static_cast<gssize>(raw.size())));
  std::string text = valid.get();
  if (text.size() > kMaxAppQueryBytes) {
    const char* cut = g_utf8_find_prev_char(text.c_str(), text.c_str() + kMaxAppQueryBytes + 1);
    text.resize(cut ? static_cast<std::size_t>(cut - text.c_str()) : 0);
  }
  std::string spaced;
  for (const char* p = text.c_str(); *p; p = g_utf8_next_char(p)) {
    gunichar c = g_utf8_get_char(p);
    if (g_unichar_isspace(c))
      spaced += ' ';
    else
      spaced.append(p, g_utf8_next_char(p) - p);
  }
  return std::string(trim_unicode_space(spaced));
}

} // namespace

std::string fold_for_search(std::string_view text) {
  if (text.empty()) return {};
  GText valid(g_utf8_make_valid(text.data(), static_cast<gssize>(text.size())));
  GText nfkd(g_utf8_normalize(valid.get(), -1, G_NORMALIZE_NFKD));
  std::string bare;
  for (const char* p = nfkd.get(); p && *p; p = g_utf8_next_char(p)) {
    if (g_unichar_ismark(g_utf8_get_char(p))) continue;
    bare.append(p, g_utf8_next_char(p) - p);
  }
  GText folded(g_utf8_casefold(bare.c_str(), -1));
  return folded.get();
}

namespace {

std::u32string to_u32(std::string_view utf8, std::size_t max_letters) {
  std::u32string out;
  for (const char* p = utf8.data(), *end = utf8.data() + utf8.size(); p < end && out.size() < max_letters;
       p = g_utf8_next_char(p))
    out.push_back(static_cast<char32_t>(g_utf8_get_char(p)));
  return out;
}

// One bit of 64 per letter, for the quick test that rules out most entries
// before any edit distance is computed.
std::uint64_t letter_bit(char32_t c) { return std::uint64_t{1} << (c % 64); }

// The folded initials of `name`'s words: "LibreOffice Writer" gives "lw";
// with `camel`, a capital after a small letter starts a word too ("low").
std::string initials_of(std::string_view name, bool camel) {
  std::string out;
  gunichar previous = ' ';
  for (const char* p = name.data(), *end = name.data() + name.size(); p < end; p = g_utf8_next_char(p)) {
    gunichar c = g_utf8_get_char(p);
    bool starts = g_unichar_isalnum(c) &&
                  (!g_unichar_isalnum(previous) || (camel && g_unichar_isupper(c) && g_unichar_islower(previous)));
    if (starts) out.append(p, g_utf8_next_char(p) - p);
    previous = c;
  }
  return fold_for_search(out);
}

// What of an ID names the program: the last part of a reverse-DNS one
// ("org.gnome.Maps" is "Maps"), whose first parts are shared by hundreds of
// unrelated programs; any other whole.
std::string_view id_name(std::string_view id) {
  auto first = id.find('.');
  auto last = id.rfind('.');
  if (first == std::string_view::npos || first == last || first == 0 || last + 1 == id.size()) return id;
  for (char c : id.substr(0, first))
    if (c < 'a' || c > 'z') return id;
  return id.substr(last + 1);
}

// The text cut to `max` bytes on a character boundary.
std::string_view cut(std::string_view text, std::size_t max) {
  if (text.size() <= max) return text;
  std::size_t at = max;
  while (at > 0 && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) --at;
  return text.substr(0, at);
}

const Weights& weights_of(int kind) {
  static const Weights table[] = {kName, kBaseName, kGeneric,    kGeneric,    kKeyword, kProgram,
                                  kId,   kId,       kActionName, kActionName, kParent,  kId};
  return table[kind];
}

} // namespace

int typo_budget(std::size_t letters) {
  if (letters < 4) return 0;
  return letters <= 6 ? 1 : 2;
}

int prefix_edit_distance(std::u32string_view word, std::u32string_view target, int budget) {
  const std::size_t m = word.size();
  // No prefix longer than the word and its budget can be closer.
  const std::size_t n = std::min(target.size(), m + static_cast<std::size_t>(std::max(budget, 0)));
  // Three rows of the optimal-string-alignment table (two back for
  // transpositions); on the stack for the words the search compares, which
  // is every word start of every entry.
  constexpr std::size_t kStack = 48;
  int stack[3][kStack];
  std::vector<int> heap;
  int* rows[3];
  if (n + 1 <= kStack) {
    for (int r = 0; r < 3; ++r) rows[r] = stack[r];
  } else {
    heap.resize(3 * (n + 1));
    for (int r = 0; r < 3; ++r) rows[r] = heap.data() + r * (n + 1);
  }
  int* before = rows[0];
  int* above = rows[1];
  int* row = rows[2];
  for (std::size_t j = 0; j <= n; ++j) above[j] = static_cast<int>(j);
  for (std::size_t i = 1; i <= m; ++i) {
    row[0] = static_cast<int>(i);
    int lowest = row[0];
    for (std::size_t j = 1; j <= n; ++j) {
      int cost = word[i - 1] == target[j - 1] ? 0 : 1;
      int d = std::min({above[j] + 1, row[j - 1] + 1, above[j - 1] + cost});
      if (i > 1 && j > 1 && word[i - 1] == target[j - 2] && word[i - 2] == target[j - 1]) d = std::min(d, before[j - 2] + 1);
      row[j] = d;
      lowest = std::min(lowest, d);
    }
    if (lowest > budget) return budget + 1;
    std::swap(before, above);
    std::swap(above, row);
  }
  // `above` is the last row: the word against every prefix of the target.
  int best = budget + 1;
  for (std::size_t j = 0; j <= n; ++j) best = std::min(best, above[j]);
  return best;
}

double usage_bonus(double weight) {
  if (!(weight > 0)) return 0;
  return std::min(kMaxUsageBonus, 12.0 * std::log2(1.0 + weight));
}

// A word of the query, as each tier compares it.
struct AppCatalog::QueryWord {
  std::string text;
  std::u32string letters;
  int budget = 0;
};

AppCatalog::AppCatalog(std::vector<AppEntry> entries)
    : AppCatalog(std::make_shared<const std::vector<AppEntry>>(std::move(entries))) {}

AppCatalog::AppCatalog(ShownEntries entries) : entries_(std::move(entries)) { prepare(); }

void AppCatalog::add_field(Kind kind, std::string_view folded, Item& item) {
  folded = cut(folded, kMaxFieldBytes);
  if (folded.empty() || fields_.size() - item.first >= kMaxItemFields) return;
  // The untranslated text often differs from the localised one only in case.
  for (std::uint32_t f = item.first; f < fields_.size(); ++f)
    if (text_of(fields_[f]) == folded && (fields_[f].kind == kind || kind == Kind::BaseName ||
                                          kind == Kind::BaseGeneric || kind == Kind::BaseActionName))
      return;
  if (text_.size() + folded.size() > UINT32_MAX) return;
  fields_.push_back({static_cast<std::uint32_t>(text_.size()), static_cast<std::uint16_t>(folded.size()), kind});
  text_.append(folded);
  if (kind != Kind::Id && kind != Kind::FullId && kind != Kind::Initials)
    for (char32_t c : to_u32(folded, kMaxFieldBytes)) item.letters |= letter_bit(c);
}

void AppCatalog::prepare() {
  const auto& entries = *entries_;
  items_.reserve(entries.size());
  fields_.reserve(entries.size() * 6);
  for (std::uint32_t i = 0; i < entries.size(); ++i) {
    const AppEntry& e = entries[i];
    Item program{i, -1, static_cast<std::uint32_t>(fields_.size()), 0, 0};
    std::string name = fold_for_search(e.name);
    std::string base_name = fold_for_search(e.base_name);
    add_field(Kind::Name, name, program);
    add_field(Kind::BaseName, base_name, program);
    add_field(Kind::Generic, fold_for_search(e.generic), program);
    add_field(Kind::BaseGeneric, fold_for_search(e.base_generic), program);
    for (const auto& k : e.keywords) add_field(Kind::Keyword, fold_for_search(k), program);
    for (const auto& k : e.base_keywords) add_field(Kind::Keyword, fold_for_search(k), program);
    add_field(Kind::Program, fold_for_search(e.program), program);
    std::string_view id = e.id;
    if (id.ends_with(".desktop")) id.remove_suffix(8);
    std::string whole_id = fold_for_search(id);
    add_field(Kind::Id, fold_for_search(id_name(id)), program);
    if (id_name(id) != id) add_field(Kind::FullId, whole_id, program);
    for (const std::string* n : {&e.name, &e.base_name})
      for (bool camel : {false, true}) {
        std::string initials = initials_of(*n, camel);
        // One letter is a prefix, already matched as one.
        if (g_utf8_strlen(initials.c_str(), -1) >= 2) add_field(Kind::Initials, initials, program);
      }
    program.end = static_cast<std::uint32_t>(fields_.size());
    items_.push_back(program);
    for (std::size_t a = 0; a < std::min(e.actions.size(), kMaxDesktopActions); ++a) {
      Item action{i, static_cast<std::int32_t>(a), static_cast<std::uint32_t>(fields_.size()), 0, 0};
      add_field(Kind::ActionName, fold_for_search(e.actions[a].name), action);
      add_field(Kind::BaseActionName, fold_for_search(e.actions[a].base_name), action);
      add_field(Kind::Parent, name, action);
      add_field(Kind::Parent, base_name, action);
      action.end = static_cast<std::uint32_t>(fields_.size());
      items_.push_back(action);
    }
  }
  text_.shrink_to_fit();
  fields_.shrink_to_fit();
  items_.shrink_to_fit();
  by_id_.resize(entries.size());
  for (std::uint32_t i = 0; i < by_id_.size(); ++i) by_id_[i] = i;
  std::sort(by_id_.begin(), by_id_.end(), [&](std::uint32_t a, std::uint32_t b) { return entries[a].id < entries[b].id; });
}

std::optional<std::size_t> AppCatalog::index_of(std::string_view id) const {
  const auto& entries = *entries_;
  auto it = std::lower_bound(by_id_.begin(), by_id_.end(), id,
                             [&](std::uint32_t i, std::string_view wanted) { return entries[i].id < wanted; });
  if (it == by_id_.end() || entries[*it].id != id) return std::nullopt;
  return *it;
}

std::size_t AppCatalog::prepared_bytes() const {
  return sizeof(*this) + text_.capacity() + fields_.capacity() * sizeof(Field) + items_.capacity() * sizeof(Item) +
         by_id_.capacity() * sizeof(std::uint32_t);
}

namespace {
bool is_action_kind(int kind) { return kind >= 8 && kind <= 9; }
} // namespace

int AppCatalog::exact_score(const Item& item, const QueryWord& word, bool& in_action) const {
  int best = 0;
  for (std::uint32_t f = item.first; f < item.end; ++f) {
    const Field& field = fields_[f];
    std::string_view text = text_of(field);
    int score;
    // The whole ID answers only a word typed as one, with its dots.
    if (field.kind == Kind::FullId && word.text.find('.') == std::string::npos) continue;
    if (field.kind == Kind::Initials)
      score = !text.starts_with(word.text) ? 0 : text.size() == word.text.size() ? kAllInitials : kInitialsStart;
    else
      score = score_in(text, word.text, weights_of(static_cast<int>(field.kind)));
    if (score > 0 && is_action_kind(static_cast<int>(field.kind))) in_action = true;
    best = std::max(best, score);
  }
  return best;
}

int AppCatalog::typo_score(const Item& item, const QueryWord& word, bool& in_action) const {
  if (word.budget == 0) return 0;
  // Each letter of the word that the item has nowhere costs one edit at least.
  int missing = 0;
  for (char32_t c : word.letters)
    if (!(item.letters & letter_bit(c)) && ++missing > word.budget) return 0;
  int best = 0;
  // The word start's first letters, as many as can be compared.
  char32_t target[kMaxTypoLetters + 4];
  const std::size_t wanted = word.letters.size() + static_cast<std::size_t>(word.budget);
  for (std::uint32_t f = item.first; f < item.end; ++f) {
    const Field& field = fields_[f];
    if (field.kind == Kind::Id || field.kind == Kind::FullId || field.kind == Kind::Initials) continue;
    std::string_view text = text_of(field);
    for (std::size_t at = 0; at < text.size(); ++at) {
      if (is_separator(text[at]) || (at > 0 && !is_separator(text[at - 1]))) continue;
      std::size_t stop = at;
      while (stop < text.size() && !is_separator(text[stop])) ++stop;
      std::size_t length = 0;
      for (const char* p = text.data() + at, *end = text.data() + stop; p < end && length < wanted;
           p = g_utf8_next_char(p)) {
        auto byte = static_cast<unsigned char>(*p);
        target[length++] = byte < 0x80 ? byte : static_cast<char32_t>(g_utf8_get_char(p));
      }
      int edits = prefix_edit_distance(word.letters, std::u32string_view(target, length), word.budget);
      if (edits <= word.budget) {
        int score = weights_of(static_cast<int>(field.kind)).word_start - kTypoPenalty - kPerEdit * edits;
        if (is_action_kind(static_cast<int>(field.kind))) in_action = true;
        best = std::max(best, score);
      }
      at = stop;
    }
  }
  return best;
}

std::vector<AppMatch> AppCatalog::search(std::string_view raw, std::size_t limit, std::span<const float> usage) const {
  std::string query = clean_query(raw);
  if (g_utf8_strlen(query.c_str(), -1) < 2) return {};
  std::string folded = fold_for_search(query);
  std::vector<QueryWord> words;
  for (auto& text : split_words(folded)) {
    QueryWord w;
    w.letters = to_u32(text, kMaxTypoLetters + 1);
    w.budget = w.letters.size() > kMaxTypoLetters ? 0 : typo_budget(w.letters.size());
    w.text = std::move(text);
    words.push_back(std::move(w));
  }
  if (words.empty() || limit == 0) return {};

  struct Hit {
    bool typo;
    double score;
    std::uint32_t item;
  };
  std::vector<Hit> hits;
  std::vector<bool> matched(items_.size(), false);
  auto bonus = [&](const Item& item) {
    return item.entry < usage.size() ? usage_bonus(usage[item.entry]) : 0.0;
  };
  // Without a typo first; with one only for what is left, and only when
  // the first tier leaves room: typo matches rank below all of its.
  for (bool typo : {false, true}) {
    if (typo && hits.size() >= limit) break;
    for (std::uint32_t i = 0; i < items_.size(); ++i) {
      if (matched[i]) continue;
      const Item& item = items_[i];
      bool in_action = false, all = true, any_typo = false;
      int total = 0;
      for (const auto& word : words) {
        int best = exact_score(item, word, in_action);
        if (best == 0 && typo) {
          best = typo_score(item, word, in_action);
          any_typo = best > 0;
        }
        if (best <= 0) {
          all = false;
          break;
        }
        total += best;
      }
      // An action is found by its own name, not by its program's alone.
      if (!all || (item.action >= 0 && !in_action)) continue;
      for (std::uint32_t f = item.first; f < item.end; ++f) {
        Kind kind = fields_[f].kind;
        bool whole = item.action < 0 ? (kind == Kind::Name || kind == Kind::BaseName)
                                     : (kind == Kind::ActionName || kind == Kind::BaseActionName);
        if (whole && text_of(fields_[f]) == folded) {
          total += kWholeName;
          break;
        }
      }
      matched[i] = true;
      hits.push_back({typo && any_typo, total + bonus(item), i});
    }
  }
  const auto& entries = *entries_;
  auto shown_name = [&](const Hit& h) -> std::pair<std::string_view, std::string_view> {
    const Item& item = items_[h.item];
    const AppEntry& e = entries[item.entry];
    return {e.name, item.action >= 0 ? std::string_view(e.actions[item.action].name) : std::string_view()};
  };
  // Best score first; then the shorter name, which the query covers more of.
  auto before = [&](const Hit& a, const Hit& b) {
    auto [an, aa] = shown_name(a);
    auto [bn, ba] = shown_name(b);
    const AppEntry& x = entries[items_[a.item].entry];
    const AppEntry& y = entries[items_[b.item].entry];
    return std::make_tuple(a.typo, -a.score, an.size() + aa.size(), an, std::string_view(x.id), aa, a.item) <
           std::make_tuple(b.typo, -b.score, bn.size() + ba.size(), bn, std::string_view(y.id), ba, b.item);
  };
  std::size_t kept = std::min(limit, hits.size());
  std::partial_sort(hits.begin(), hits.begin() + static_cast<std::ptrdiff_t>(kept), hits.end(), before);
  hits.resize(kept);
  std::vector<AppMatch> matches;
  for (const auto& h : hits) {
    const Item& item = items_[h.item];
    const AppEntry& e = entries[item.entry];
    AppMatch m{e.id, e.name, e.generic.empty() ? e.comment : e.generic, {}, {}};
    if (item.action >= 0) {
      m.action = e.actions[item.action].key;
      m.action_name = e.actions[item.action].name;
    }
    matches.push_back(std::move(m));
  }
  return matches;
}

std::vector<float> launch_usage(const AppCatalog& catalog, const std::unordered_map<std::string, double>& weights) {
  std::vector<float> usage(catalog.size(), 0.0f);
  for (const auto& [id, weight] : weights)
    if (auto at = catalog.index_of(id)) usage[*at] = static_cast<float>(weight);
  return usage;
}

AppIndex::AppIndex(std::shared_ptr<DesktopEntries> entries, LaunchHistory* history)
    : entries_(std::move(entries)), history_(history) {}

std::shared_ptr<const AppCatalog> AppIndex::catalog_of(const ShownEntries& shown) {
  {
    std::lock_guard lock(mutex_);
    if (catalog_ && shown == source_) return catalog_;
  }
  auto built = std::make_shared<const AppCatalog>(shown);
  std::lock_guard lock(mutex_);
  // Another search may have built the same meanwhile: either serves.
  catalog_ = built;
  source_ = shown;
  return built;
}

std::shared_ptr<const AppCatalog> AppIndex::catalog() { return catalog_of(entries_->shown()); }

std::vector<AppMatch> AppIndex::search(std::string_view query, std::size_t limit) {
  return answer(query, limit).rows;
}

AppAnswer AppIndex::answer(std::string_view query, std::size_t limit) {
  KnownEntries known = entries_->known();
  auto found = catalog_of(known.entries);
  if (!history_) return {found->search(query, limit), known.reading};
  auto weights = history_->weights();
  std::shared_ptr<const std::vector<float>> usage;
  {
    std::lock_guard lock(mutex_);
    if (weights == weights_ && found == usage_catalog_) usage = usage_;
  }
  if (!usage) {
    usage = std::make_shared<const std::vector<float>>(launch_usage(*found, *weights));
    std::lock_guard lock(mutex_);
    usage_ = usage;
    weights_ = weights;
    usage_catalog_ = found;
  }
  return {found->search(query, limit, *usage), known.reading};
}

Json matches_to_json(const std::vector<AppMatch>& matches) {
  Json list = Json::array();
  // Shown entries' texts are valid already; a catalog built by hand may not be.
  for (const auto& m : matches) {
    Json row = {{"id", m.id}, {"name", to_valid_utf8(m.name)}, {"comment", to_valid_utf8(m.comment)}};
    if (!m.action.empty()) {
      row["action"] = m.action;
      row["action_name"] = to_valid_utf8(m.action_name);
    }
    list.push_back(std::move(row));
  }
  return list;
}

Json answer_to_json(const AppAnswer& answer) {
  return Json{{"apps", matches_to_json(answer.rows)}, {"reading", answer.reading}};
}

} // namespace pellix
