// GLib's thread pool behind the commands' Tasks interface.
#pragma once

#include "core/platform.h"

namespace pellix::shell {

// Answers are delivered on the main thread.
class ThreadTasks final : public Tasks {
public:
  void run(std::function<Answer()> work, Reply done) override;
};

} // namespace pellix::shell
