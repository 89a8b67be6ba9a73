// Locking the screen, logging out, suspending, restarting and powering off
// from the search field. The page asks for a confirmation first where an
// action cannot be undone; the host only asks the desktop.
#include "commands/commands.h"

namespace pellix {

void register_session_commands(Dispatcher& d, SessionControl& session) {
  d.add({.name = "session_action",
         .args = {{"action", ArgType::String}},
         .sync = nullptr,
         .async = nullptr,
         .deferred = [&session](Context&, const Args& args, Reply reply) {
           auto action = session_action_named(args.str("action"));
           if (!action) {
             std::move(reply)(fail(ErrorCode::BadArgument, "action de session inconnue: " +
                                                               quoted_name(args.str("action"))));
             return;
           }
           session.request(*action, [reply = std::move(reply)](std::expected<void, Failure> done) mutable {
             if (!done) return std::move(reply)(std::unexpected(done.error()));
             std::move(reply)(Json(nullptr));
           });
         }});
}

} // namespace pellix
