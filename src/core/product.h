// The product information: window titles, the settings panel's version
// line, the User-Agent of every outgoing request, the per-user directories.
#pragma once

namespace pellix {

inline constexpr const char* kProductName = "Pellix Toolbar";
inline constexpr const char* kPackageName = "pellix-toolbar";
inline constexpr const char* kProductVersion = "1.0.0";
inline constexpr const char* kDescription = "Pellix Toolbar - barre de recherche et de lancement Pellix";
inline constexpr const char* kUserAgent = "PellixToolbar/1.0.0";
// Names the configuration and data directories: it must never change.
inline constexpr const char* kIdentifier = "org.pellix.Toolbar";

} // namespace pellix
