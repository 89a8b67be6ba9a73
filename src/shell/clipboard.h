// The desktop's clipboard through GTK.
#pragma once

#include "core/session.h"

namespace pellix::shell {

class DesktopClipboard final : public Clipboard {
public:
  // The CLIPBOARD selection of the default display, owned by the program
  // until something else is copied; on the main thread, once GTK runs.
  Status set_text(const std::string& text) override;
};

} // namespace pellix::shell
