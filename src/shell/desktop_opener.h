// Opening links and starting helper programs on the user's desktop.
#pragma once

#include "core/platform.h"

namespace pellix::shell {

// Starts argv[0] through PATH, detached, without a shell, with the user's
// environment and our standard streams; the child is reaped when it ends.
Status spawn_detached(const std::vector<std::string>& argv);

class DesktopOpener final : public Opener {
public:
  Status open_url(const std::string& url) override;
};

} // namespace pellix::shell
