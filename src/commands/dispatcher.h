// The one entry point of the command bridge: a command name and a JSON
// argument object in, exactly one JSON answer or one error text out.
#pragma once

#include <map>
#include <string>
#include <variant>
#include <vector>

#include "commands/platform.h"

namespace pellix {

enum class ArgType { String, Number, Boolean };

struct ArgSpec {
  std::string key;
  ArgType type;
};

// The decoded, declared arguments of one request. Bodies only ask for keys
// they declared, so a lookup never misses.
class Args {
public:
  using Value = std::variant<std::string, double, bool>;

  void set(const std::string& key, Value value) { values_[key] = std::move(value); }
  const std::string& str(const std::string& key) const { return std::get<std::string>(values_.at(key)); }
  double num(const std::string& key) const { return std::get<double>(values_.at(key)); }
  bool flag(const std::string& key) const { return std::get<bool>(values_.at(key)); }

private:
  std::map<std::string, Value> values_;
};

// What a synchronous body may touch: the application and the window whose
// page sent the request (nullptr when it has none).
struct Context {
  App& app;
  Window* caller;
};

struct Command {
  std::string name;
  std::vector<ArgSpec> args;
  // Exactly one of the two is set. A synchronous body runs on the main
  // thread; an asynchronous one on the task runner, with no window access.
  std::function<Result<Json>(Context&, const Args&)> sync;
  std::function<Result<Json>(const Args&)> async;
};

using Reply = std::function<void(Result<Json>)>;

class Dispatcher {
public:
  void add(Command command);

  // Answers through `reply` exactly once: at once for synchronous commands
  // and for every rejection, later (on the main thread) for asynchronous ones.
  void dispatch(const std::string& name, const Json& args, Context context, Reply reply) const;

  // The bridge's own rejections; they name the command and the key.
  static Error unknown_command(const std::string& name);
  static Error missing_argument(const std::string& command, const std::string& key);
  static Error wrong_argument(const std::string& command, const std::string& key, ArgType expected);

private:
  Result<Args> decode(const Command& command, const Json& args) const;
  std::map<std::string, Command> commands_;
};

} // namespace pellix
