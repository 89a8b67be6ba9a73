// The shell's implementations of the opener, process start and tasks.
#pragma once

#include "core/platform.h"

namespace pellix::shell {

// Starts argv[0] through PATH, detached, without a shell, inheriting the
// environment and standard streams; the child is reaped when it ends.
Status spawn_detached(const std::vector<std::string>& argv);

class DesktopOpener final : public Opener {
public:
  Status open_url(const std::string& url) override;
};

class SpawnedProcesses final : public Processes {
public:
  Status spawn(const std::vector<std::string>& argv) override { return spawn_detached(argv); }
};

// GLib's thread pool; answers are delivered on the main thread.
class ThreadTasks final : public Tasks {
public:
  void run(std::function<Result<Json>()> work, Reply done) override;
};

} // namespace pellix::shell
