#include "commands/dispatcher.h"

#include <stdexcept>

namespace pellix {

namespace {

// A body that throws still answers, so the page's promise always settles.
template <typename F> Result<Json> guarded(F&& body) {
  try {
    return body();
  } catch (const std::exception& e) {
    return fail(e.what());
  }
}

} // namespace

void Dispatcher::add(Command command) {
  if (static_cast<bool>(command.sync) == static_cast<bool>(command.async))
    throw std::logic_error("command " + command.name + " needs exactly one body");
  auto name = command.name;
  if (!commands_.emplace(name, std::move(command)).second)
    throw std::logic_error("command " + name + " registered twice");
}

Error Dispatcher::unknown_command(const std::string& name) { return "commande inconnue: " + name; }

void Dispatcher::dispatch(const std::string& name, const Json& args, Context context, Reply reply) const {
  auto it = commands_.find(name);
  if (it == commands_.end()) {
    std::move(reply)(fail(unknown_command(name)));
    return;
  }
  const Command& command = it->second;
  auto decoded = decode_args(command.name, command.args, args);
  if (!decoded) {
    std::move(reply)(fail(decoded.error()));
    return;
  }
  if (command.sync) {
    std::move(reply)(guarded([&] { return command.sync(context, *decoded); }));
    return;
  }
  context.app.tasks().run(
      [body = command.async, decoded = std::move(*decoded)] { return guarded([&] { return body(decoded); }); },
      std::move(reply));
}

} // namespace pellix
