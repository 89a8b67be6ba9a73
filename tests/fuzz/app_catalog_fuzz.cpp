// Any bytes as an entry's ID, names, comment, keyword and action, and as the query:
// the search answer is always JSON that the strict writer accepts, and an ID
// is taken as one the page may send back only when it cannot be a path.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "services/app_index.h"
#include "services/desktop_entries.h"
#include "services/text.h"

using namespace pellix;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // "<id>\0<name>\0<comment>\0<keyword>\0<query>"; missing pieces are empty.
  std::string_view input(reinterpret_cast<const char*>(data), size);
  std::string_view pieces[5];
  for (auto& piece : pieces) {
    auto nul = input.find('\0');
    piece = input.substr(0, nul);
    input = nul == std::string_view::npos ? std::string_view() : input.substr(nul + 1);
  }
  const std::string_view id = pieces[0];
  if (is_desktop_id(id)) {
    if (!is_valid_utf8(id) || id.find('/') != std::string_view::npos || id.find("..") != std::string_view::npos ||
        id.size() > kMaxDesktopIdBytes || !id.ends_with(".desktop"))
      std::abort();
    for (unsigned char c : id)
      if (c < 0x20 || c == 0x7F) std::abort();
  }
  DesktopEntry entry;
  entry.id = is_desktop_id(id) ? std::string(id) : "fuzz.desktop";
  entry.name = pieces[1];
  entry.comment = pieces[2];
  entry.keywords.emplace_back(pieces[3]);
  // The same bytes as an untranslated name and as an action's two names.
  entry.base_name = pieces[2];
  entry.actions.push_back({"act", std::string(pieces[3]), std::string(pieces[1])});
  AppCatalog catalog(std::vector<AppEntry>{entry});
  auto found = catalog.search(pieces[4]);
  // The program and its one action at most.
  if (found.size() > 2) std::abort();
  // Throws (and so ends the run) on any byte that is not valid UTF-8.
  std::string text = matches_to_json(found).dump();
  Json rows = Json::parse(text);
  for (const auto& row : rows)
    if (row["id"] != entry.id || (row.contains("action") && row["action"] != "act")) std::abort();
  return 0;
}
