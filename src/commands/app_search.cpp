// Installed applications for the search field's list, as the user types.
#include "commands/commands.h"

namespace pellix {

void register_app_search_commands(Dispatcher& d, AppIndex& index) {
  // Asynchronous: the first search builds the catalog from the disk.
  d.add({"search_apps", {{"query", ArgType::String}}, {}, [&index](const Args& args) -> Answer {
           return matches_to_json(index.search(args.str("query")));
         }});
}

} // namespace pellix
