// Start at login through the XDG Autostart files: ours in the user's
// configuration home, and a system-wide entry of the same name that ours
// may override. GLib key files, no display.
#pragma once

#include <string>
#include <vector>

#include "core/result.h"

namespace pellix {

class AutostartFiles {
public:
  // `config_home` and `config_dirs` as $XDG_CONFIG_HOME and $XDG_CONFIG_DIRS
  // (most important first); `program` is what the entry starts: a name
  // found on PATH or an absolute path (see autostart_command).
  AutostartFiles(std::string config_home, std::vector<std::string> config_dirs, std::string program);

  // From the XDG variables as they are now (core/config_home.h) and the
  // program that runs now, named as autostart_command names it under $PATH.
  static AutostartFiles for_this_program();

  // Whether the desktop starts us at login: the first entry of our name,
  // ours before the system's, that exists and is not turned off. An entry
  // that cannot be read starts nothing.
  Result<bool> enabled() const;

  // Writes our entry whole, or removes it; when a system entry would still
  // start us, ours is written with Hidden=true instead. Never writes through
  // a symbolic link of our name: the link itself is replaced.
  Status set_enabled(bool on) const;

  // $XDG_CONFIG_HOME/autostart/<our identifier>.desktop; "" without a
  // configuration home, when nothing of ours is read or written.
  std::string user_file() const;

private:
  std::string system_file() const;  // the first system entry, or ""

  std::string config_home_;
  std::vector<std::string> config_dirs_;
  std::string program_;
};

// How an autostart entry names `program`, the running program's absolute
// path: by the bare package name when the first executable of that name on
// `search_path` (a $PATH value) is that very file, so that the entry
// follows the installed program through upgrades; by the absolute path
// otherwise (a build tree, or another copy first on $PATH).
std::string autostart_command(const std::string& program, const std::string& search_path);

// Quotes one argument for the Exec key of a desktop entry.
std::string quote_exec_argument(const std::string& argument);

} // namespace pellix
