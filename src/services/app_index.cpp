#include "services/app_index.h"

#include <algorithm>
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
constexpr Weights kGeneric{70, 65, 30};
constexpr Weights kKeyword{60, 60, 25};
constexpr Weights kProgram{55, 50, 25};
constexpr Weights kId{50, 50, 20};
constexpr int kWholeName = 100;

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

AppCatalog::AppCatalog(std::vector<AppEntry> entries)
    : AppCatalog(std::make_shared<const std::vector<AppEntry>>(std::move(entries))) {}

AppCatalog::AppCatalog(ShownEntries entries) : entries_(std::move(entries)) {
  prepared_.reserve(entries_->size());
  for (const auto& e : *entries_) {
    Prepared p{fold_for_search(e.name), fold_for_search(e.generic), fold_for_search(e.program), {}, {}};
    std::string id = e.id;
    if (id.ends_with(".desktop")) id.resize(id.size() - 8);
    p.id = fold_for_search(id);
    for (const auto& k : e.keywords) p.keywords.push_back(fold_for_search(k));
    prepared_.push_back(std::move(p));
  }
}

std::vector<AppMatch> AppCatalog::search(std::string_view raw, std::size_t limit) const {
  std::string query = clean_query(raw);
  if (g_utf8_strlen(query.c_str(), -1) < 2) return {};
  std::string folded = fold_for_search(query);
  std::vector<std::string> words = split_words(folded);
  if (words.empty()) return {};

  struct Hit {
    int score;
    std::size_t index;
  };
  std::vector<Hit> hits;
  for (std::size_t i = 0; i < prepared_.size(); ++i) {
    const Prepared& p = prepared_[i];
    int total = p.name == folded ? kWholeName : 0;
    bool all = true;
    for (const auto& word : words) {
      int best = std::max({score_in(p.name, word, kName), score_in(p.generic, word, kGeneric),
                           score_in(p.program, word, kProgram), score_in(p.id, word, kId)});
      for (const auto& k : p.keywords) best = std::max(best, score_in(k, word, kKeyword));
      if (best == 0) {
        all = false;
        break;
      }
      total += best;
    }
    if (all) hits.push_back({total, i});
  }
  // Best score first; then the shorter name, which the query covers more of.
  std::sort(hits.begin(), hits.end(), [&](const Hit& a, const Hit& b) {
    const AppEntry& x = (*entries_)[a.index];
    const AppEntry& y = (*entries_)[b.index];
    return std::make_tuple(-a.score, x.name.size(), std::string_view(x.name), std::string_view(x.id)) <
           std::make_tuple(-b.score, y.name.size(), std::string_view(y.name), std::string_view(y.id));
  });
  if (hits.size() > limit) hits.resize(limit);
  std::vector<AppMatch> matches;
  for (const auto& h : hits) {
    const AppEntry& e = (*entries_)[h.index];
    matches.push_back({e.id, e.name, e.generic.empty() ? e.comment : e.generic});
  }
  return matches;
}

AppIndex::AppIndex(std::shared_ptr<DesktopEntries> entries) : entries_(std::move(entries)) {}

std::shared_ptr<const AppCatalog> AppIndex::catalog() {
  ShownEntries shown = entries_->shown();
  std::lock_guard lock(mutex_);
  if (!catalog_ || shown != source_) {
    catalog_ = std::make_shared<const AppCatalog>(shown);
    source_ = std::move(shown);
  }
  return catalog_;
}

Json matches_to_json(const std::vector<AppMatch>& matches) {
  Json list = Json::array();
  // Shown entries' texts are valid already; a catalog built by hand may not be.
  for (const auto& m : matches)
    list.push_back({{"id", m.id}, {"name", to_valid_utf8(m.name)}, {"comment", to_valid_utf8(m.comment)}});
  return list;
}

} // namespace pellix
