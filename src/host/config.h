// The embedded configuration: product information, the two windows and
// where the page files and the icon live inside the program.
#pragma once

#include "shell/config.h"

namespace pellix {

inline constexpr const char* kProductName = "Pellix Toolbar";
inline constexpr const char* kPackageName = "pellix-toolbar";
inline constexpr const char* kVersion = "1.0.0";
inline constexpr const char* kDescription = "Pellix Toolbar - barre de recherche et de lancement Pellix";
// Names the configuration and data directories: it must never change.
inline constexpr const char* kIdentifier = "org.pellix.Toolbar";

shell::AppConfig embedded_config();

} // namespace pellix
