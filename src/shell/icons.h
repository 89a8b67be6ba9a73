// Icons of desktop entries from the user's icon theme, as PNG bytes. The
// theme is not thread-safe: main thread only.
#pragma once

#include <map>
#include <string>
#include <tuple>

#include "core/result.h"

namespace pellix::shell {

class IconCache {
public:
  IconCache();
  ~IconCache();
  IconCache(const IconCache&) = delete;
  IconCache& operator=(const IconCache&) = delete;

  // Drawn once per entry, size and scale; forgotten when the theme changes.
  Result<std::string> png(const std::string& desktop_id, int size, int scale);

private:
  static void theme_changed_cb(void* theme, void* self) noexcept;
  std::map<std::tuple<std::string, int, int>, Result<std::string>> drawn_;
  void* theme_ = nullptr;  // the default GtkIconTheme, watched once drawn from
  unsigned long handler_ = 0;
};

} // namespace pellix::shell
