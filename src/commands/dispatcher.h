// The one entry point of the bridge and the one table of what a page may
// call: a name and a JSON argument object in, exactly one JSON answer or one
// Failure (a code of core/error_codes.h and a text) out. Commands and the
// window.* group alike are entries here; a name not in it is refused.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/args.h"
#include "core/platform.h"

namespace pellix {

// What a synchronous body may touch: the application and the window whose
// page sent the request (nullptr when it has none).
struct Context {
  App& app;
  Window* caller;
};

struct Command {
  std::string name;
  std::vector<ArgSpec> args;
  // Exactly one of the three is set. A synchronous body runs on the main
  // thread; an asynchronous one on the task runner, with no window access;
  // a deferred one on the main thread, answering through the reply it is
  // handed when the desktop has answered it (a D-Bus call, say).
  std::function<Answer(Context&, const Args&)> sync;
  std::function<Answer(const Args&)> async;
  // Asynchronous and without arguments only: a request that arrives while
  // one runs gets that one's answer instead of starting another task, so
  // a flood of them holds one worker, not all of them.
  bool shared = false;
  std::function<void(Context&, const Args&, Reply)> deferred = nullptr;
};

class Dispatcher {
public:
  void add(Command command);

  // Answers through `reply` exactly once: at once for synchronous commands
  // and for every rejection, later (on the main thread) for asynchronous ones.
  void dispatch(const std::string& name, const Json& args, Context context, Reply reply) const;

  static Failure unknown_command(const std::string& name);

  // Every registered name, for the tests that hold the page to the table.
  std::vector<std::string> names() const;

private:
  // The replies waiting for the running task of a shared command.
  struct Running {
    bool running = false;
    std::vector<Reply> waiting;
  };
  struct Entry {
    Command command;
    std::shared_ptr<Running> shared;
  };
  std::map<std::string, Entry> commands_;
};

} // namespace pellix
