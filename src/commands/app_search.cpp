// Installed applications for the search field's list, as the user types.
#include "commands/commands.h"

namespace pellix {

void register_app_search_commands(Dispatcher& d, AppIndex& index) {
  // Asynchronous: the first search reads the installed entries. While a
  // reading goes on, the answer says so and holds what is known.
  d.add({"search_apps", {{"query", ArgType::String}}, {}, [&index](const Args& args) -> Answer {
           return answer_to_json(index.answer(args.str("query")));
         }});
}

} // namespace pellix
