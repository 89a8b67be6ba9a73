// The bar's CPU, memory and process figures.
#include "commands/commands.h"
#include "services/system_stats.h"

namespace pellix {

void register_stats_commands(Dispatcher& d, std::string proc_root) {
  // Asynchronous, so that the CPU window never holds the main thread; shared,
  // so that a flood of requests samples once instead of filling the workers.
  d.add({"get_system_stats", {}, {},
         [root = std::move(proc_root)](const Args&) -> Answer { return stats_to_json(collect_system_stats(root)); },
         true});
}

} // namespace pellix
