#include "commands/dispatcher.h"

#include <stdexcept>

namespace pellix {

namespace {

const char* type_name(ArgType type) {
  switch (type) {
  case ArgType::String: return "texte";
  case ArgType::Number: return "nombre";
  case ArgType::Boolean: return "booléen";
  }
  return "?";
}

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

Error Dispatcher::missing_argument(const std::string& command, const std::string& key) {
  return "commande " + command + ": argument « " + key + " » manquant";
}

Error Dispatcher::wrong_argument(const std::string& command, const std::string& key, ArgType expected) {
  return "commande " + command + ": argument « " + key + " » invalide (" + type_name(expected) + " attendu)";
}

Result<Args> Dispatcher::decode(const Command& command, const Json& args) const {
  Args decoded;
  for (const auto& declared : command.args) {
    const Json* value = nullptr;
    if (args.is_object()) {
      auto it = args.find(declared.key);
      if (it != args.end()) value = &*it;
    }
    if (value == nullptr || value->is_null()) return fail(missing_argument(command.name, declared.key));
    switch (declared.type) {
    case ArgType::String:
      if (!value->is_string()) return fail(wrong_argument(command.name, declared.key, declared.type));
      decoded.set(declared.key, value->get<std::string>());
      break;
    case ArgType::Number:
      if (!value->is_number()) return fail(wrong_argument(command.name, declared.key, declared.type));
      decoded.set(declared.key, value->get<double>());
      break;
    case ArgType::Boolean:
      if (!value->is_boolean()) return fail(wrong_argument(command.name, declared.key, declared.type));
      decoded.set(declared.key, value->get<bool>());
      break;
    }
  }
  return decoded;
}

void Dispatcher::dispatch(const std::string& name, const Json& args, Context context, Reply reply) const {
  auto it = commands_.find(name);
  if (it == commands_.end()) {
    reply(fail(unknown_command(name)));
    return;
  }
  const Command& command = it->second;
  auto decoded = decode(command, args);
  if (!decoded) {
    reply(fail(decoded.error()));
    return;
  }
  if (command.sync) {
    reply(guarded([&] { return command.sync(context, *decoded); }));
    return;
  }
  context.app.tasks().run(
      [body = command.async, decoded = std::move(*decoded)] { return guarded([&] { return body(decoded); }); },
      std::move(reply));
}

} // namespace pellix
