/*
 * Registers commands in a table keyed by name and routes each page request to its body.
 * Registration throws on a malformed or duplicate command, while dispatching turns an unknown name
 * or undecodable arguments into a failure reply. Decoded arguments then go to the body at once,
 * with the reply to a deferred body, or to the task runner.
 */
#include "commands/dispatcher.h"

#include <stdexcept>
#include <utility>

namespace pellix {

namespace {

// A body that throws still answers, so the page's promise always settles.
template <typename F> Answer guarded(F&& body) {
  try {
    return body();
  } catch (const std::exception& e) {
    return fail(ErrorCode::Internal, e.what());
  } catch (...) {
    return fail(ErrorCode::Internal, "erreur interne");
  }
}

} // namespace

void Dispatcher::add(Command command) {
  // Each body counts as 0 or 1, so a command with none (0) or with two (2) is refused here.
  if (static_cast<int>(static_cast<bool>(command.sync)) + static_cast<bool>(command.async) +
          static_cast<bool>(command.deferred) != 1)
    throw std::logic_error("command " + command.name + " needs exactly one body");
  // Joined requests get the first one's answer, so arguments that differ between them would be
  // ignored.
  if (command.shared && (!command.async || !command.args.empty()))
    throw std::logic_error("command " + command.name + " cannot share its answers");
  // Copied first: the command is moved into the entry below, and the error text still needs its
  // name.
  auto name = command.name;
  auto shared = command.shared ? std::make_shared<Running>() : nullptr;
  if (!commands_.emplace(name, Entry{std::move(command), std::move(shared)}).second)
    throw std::logic_error("command " + name + " registered twice");
}

Failure Dispatcher::unknown_command(const std::string& name) {
  return {ErrorCode::UnknownCommand, "commande inconnue: " + quoted_name(name)};
}

std::vector<std::string> Dispatcher::names() const {
  std::vector<std::string> all;
  for (const auto& [name, entry] : commands_) all.push_back(name);
  return all;
}

void Dispatcher::dispatch(const std::string& name, const Json& args, Context context, Reply reply) const {
  auto it = commands_.find(name);
  if (it == commands_.end()) {
    std::move(reply)(std::unexpected(unknown_command(name)));
    return;
  }
  const Command& command = it->second.command;
  auto decoded = decode_args(command.name, command.args, args);
  if (!decoded) {
    std::move(reply)(fail(ErrorCode::BadArgument, decoded.error()));
    return;
  }
  if (command.sync) {
    std::move(reply)(guarded([&] { return command.sync(context, *decoded); }));
    return;
  }
  if (command.deferred) {
    // A body that throws has dropped or used its reply; a dropped one
    // settles itself, so the page's promise settles either way.
    try {
      command.deferred(context, *decoded, std::move(reply));
    } catch (...) {
    }
    return;
  }
  // The task may outlive this call, so it holds its own body and arguments and nothing of the
  // context.
  auto work = [body = command.async, decoded = std::move(*decoded)] { return guarded([&] { return body(decoded); }); };
  const auto& shared = it->second.shared;
  if (!shared) {
    context.app.tasks().run(std::move(work), std::move(reply));
    return;
  }
  // Requests and answers both come on the main thread: no lock is needed.
  shared->waiting.push_back(std::move(reply));
  if (shared->running) return;
  shared->running = true;
  context.app.tasks().run(std::move(work), [shared](Answer answer) {
    // The list is emptied and the flag cleared before replying, so a reply that dispatches this
    // command again starts a new task instead of growing the list being walked.
    auto waiting = std::exchange(shared->waiting, {});
    shared->running = false;
    for (auto& each : waiting) std::move(each)(answer);
  });
}

} // namespace pellix
