// The product information, shown by the settings panel and sent in the
// User-Agent of every outgoing request.
#pragma once

namespace pellix {

inline constexpr const char* kProductName = "pellix-toolbar";
inline constexpr const char* kProductVersion = "1.0.0";
inline constexpr const char* kUserAgent = "PellixToolbar/1.0.0";

} // namespace pellix
