// Icons of desktop entries from the user's icon theme, as PNG bytes. The
// theme is not thread-safe: it is asked on the main thread only, and the
// file it names is read and decoded on the task pool.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "core/glib_ptr.h"
#include "core/platform.h"

namespace pellix::shell {

class IconCache {
public:
  IconCache();
  ~IconCache();
  IconCache(const IconCache&) = delete;
  IconCache& operator=(const IconCache&) = delete;

  // Drawn once per entry, size and scale; forgotten when the theme changes.
  // `done` runs on the main thread, at once for an icon drawn before.
  void png(const DesktopFile& entry, int size, int scale, Applications::IconDone done);

  using Key = std::tuple<std::string, int, int>;
  // What the tasks that decode share with the cache: they may finish after
  // the theme changed, or after the cache is gone.
  struct State {
    std::map<Key, Result<std::string>> drawn;
    std::map<Key, std::vector<Applications::IconDone>> waiting;
    unsigned generation = 0;  // the theme's changes so far
  };

private:
  static void theme_changed_cb(void* theme, void* self) noexcept;
  std::shared_ptr<State> state_ = std::make_shared<State>();
  void* theme_ = nullptr;  // the default GtkIconTheme, watched once drawn from
  SignalHandler handler_;  // on theme_
};

} // namespace pellix::shell
