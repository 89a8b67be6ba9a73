// Reading a file that anyone on the desktop may have put in our way (a
// stored setting, a desktop's configuration, an autostart entry, an icon):
// one reader, so that no such file can block or exhaust the program.
#pragma once

#include <optional>
#include <string>

namespace pellix {

// The content of a regular file of at most `max_bytes`; nothing for a
// missing or unreadable file, a FIFO, socket, device or folder (named
// directly or through a symbolic link), or a longer file.
std::optional<std::string> read_regular_file(const std::string& path, long max_bytes);

} // namespace pellix
