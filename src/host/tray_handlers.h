// What the tray icon's menu items do. Kept apart from the tray
// itself so that it runs against fake windows in tests.
#pragma once

#include <string>

#include "core/platform.h"

namespace pellix {

inline constexpr const char* kTrayId = "main-tray";
inline constexpr const char* kTrayTitle = "Pellix Toolbar";
inline constexpr const char* kMenuShowId = "show";
inline constexpr const char* kMenuShowText = "Afficher Pellix Toolbar";
inline constexpr const char* kMenuQuitId = "quit";
inline constexpr const char* kMenuQuitText = "Quitter";

void tray_menu_activated(App& app, const std::string& id);

} // namespace pellix
