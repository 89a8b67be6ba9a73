// How the desktop looks and speaks, as the bar page follows it: the
// languages of the user's locale, the light or dark preference, the
// interface font and the text scaling. The shell reads them (the Settings
// portal, GTK's settings); command bodies see only this.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace pellix {

// Text scaling the bar follows: below 1 nothing shrinks, above 1.5 the bar
// would no longer fit a common monitor's width with its buttons.
inline constexpr double kMinTextScale = 1.0;
inline constexpr double kMaxTextScale = 1.5;

struct DesktopLookState {
  // The user's locale languages, most wanted first, as GLib lists them
  // from LANGUAGE, LC_ALL, LC_MESSAGES and LANG ("de_DE.UTF-8", "de_DE",
  // "de", ..., "C").
  std::vector<std::string> languages;
  // "dark" or "light".
  std::string color_scheme = "light";
  // The interface font's family ("Cantarell"); empty when unknown.
  std::string font_family;
  // Its size in points; 0 when unknown.
  double font_size = 0;
  // Between kMinTextScale and kMaxTextScale.
  double text_scale = 1.0;
  bool operator==(const DesktopLookState&) const = default;
};

// A text scaling as the bar follows it: clamped to its range, 1 for a
// value that is not a number.
double clamp_text_scale(double scale);

class DesktopLook {
public:
  virtual ~DesktopLook() = default;
  virtual DesktopLookState state() const = 0;
};

// The tray's texts in the page's language: its title (the tooltip desktops
// show) and its menu items' labels by item id.
struct TrayTexts {
  std::string title;
  std::vector<std::pair<std::string, std::string>> items;
};
using TrayTextsHandler = std::function<void(const TrayTexts&)>;

} // namespace pellix
