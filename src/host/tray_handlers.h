// What the tray icon's menu items and clicks do. Kept apart from the tray
// itself so that it runs against fake windows in tests.
#pragma once

#include <string>

#include "commands/platform.h"

namespace pellix {

inline constexpr const char* kTrayId = "main-tray";
inline constexpr const char* kTrayTitle = "Pellix Toolbar";
inline constexpr const char* kMenuShowId = "show";
inline constexpr const char* kMenuShowText = "Afficher Pellix Toolbar";
inline constexpr const char* kMenuQuitId = "quit";
inline constexpr const char* kMenuQuitText = "Quitter";

enum class TrayButton { Left, Right, Middle };
enum class TrayEventKind { Click, DoubleClick, Enter, Move, Leave };

struct TrayEvent {
  TrayEventKind kind;
  TrayButton button = TrayButton::Left;
  bool released = false; // button state: up (released) or down (pressed)
};

void tray_menu_activated(App& app, const std::string& id);
void tray_icon_event(App& app, const TrayEvent& event);

} // namespace pellix
