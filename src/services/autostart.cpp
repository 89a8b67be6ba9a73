#include "services/autostart.h"

#include <gio/gio.h>
#include <glib/gstdio.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <memory>
#include <string_view>
#include <sys/stat.h>

#include "core/config_home.h"
#include "core/glib_ptr.h"
#include "core/product.h"
#include "core/regular_file.h"
#include "core/stored_file.h"

namespace pellix {

namespace {

constexpr const char* kGroup = "Desktop Entry";

// Far beyond any entry of ours or a system's (translations included).
constexpr long kMaxEntryBytes = 256 * 1024;

std::string entry_name() { return std::string(kIdentifier) + ".desktop"; }

std::string in_autostart(const std::string& config_dir) { return config_dir + "/autostart/" + entry_name(); }

// A desktop entry starts something at login unless it is hidden or its
// desktop-specific switch is off; one that cannot be read starts nothing:
// not a regular file (a FIFO would block the start for good) or too long.
bool starts_at_login(const std::string& path) {
  auto text = read_regular_file(path, kMaxEntryBytes);
  if (!text) return false;
  KeyFilePtr file(g_key_file_new());
  if (!g_key_file_load_from_data(file.get(), text->data(), text->size(), G_KEY_FILE_NONE, nullptr)) return false;
  if (!g_key_file_has_group(file.get(), kGroup)) return false;
  auto flag = [&](const char* key, bool otherwise) {
    GErrorOut error;
    bool value = g_key_file_get_boolean(file.get(), kGroup, key, error.out());
    return error ? otherwise : value;
  };
  return !flag("Hidden", false) && flag("X-GNOME-Autostart-enabled", true);
}

bool exists(const std::string& path) {
  struct stat info;
  return ::lstat(path.c_str(), &info) == 0;
}

bool is_directory(const std::string& path) {
  struct stat info;
  return ::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// The running program's absolute path. One replaced while it runs (an
// upgrade) is marked deleted, and its successor is at the same path.
std::string running_program() {
  char path[PATH_MAX];
  ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
  std::string exe = n > 0 ? std::string(path, static_cast<size_t>(n)) : std::string(kPackageName);
  constexpr std::string_view kDeleted = " (deleted)";
  if (exe.ends_with(kDeleted)) exe.resize(exe.size() - kDeleted.size());
  return exe;
}

bool same_file(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// A failed write: why first, then where, so that a message cut short on one
// line (the page's toast) still says why.
Status write_failure(const std::string& reason, const std::string& where) { return fail(reason + " (" + where + ")"); }

} // namespace

std::string autostart_command(const std::string& program, const std::string& search_path) {
  struct stat running;
  if (::stat(program.c_str(), &running) != 0) return program;
  // The session looks the name up as a shell would: the first executable
  // regular file of that name, in $PATH's order; relative folders are
  // the session's own working folder, never ours, and are skipped.
  for (const std::string& dir : absolute_entries(search_path)) {
    std::string candidate = dir + "/" + kPackageName;
    struct stat found;
    if (::stat(candidate.c_str(), &found) != 0 || !S_ISREG(found.st_mode)) continue;
    if (::access(candidate.c_str(), X_OK) != 0) continue;
    return same_file(found, running) ? std::string(kPackageName) : program;
  }
  return program;
}

std::string quote_exec_argument(const std::string& argument) {
  // Reserved characters of the Exec key; inside double quotes only these
  // four still need a backslash.
  static constexpr std::string_view kReserved = " \t\n\"'\\><~|&;$*?#()`";
  std::string out;
  bool quote = argument.empty() || argument.find_first_of(kReserved) != std::string::npos;
  for (char c : argument) {
    if (quote && (c == '"' || c == '`' || c == '$' || c == '\\')) out += '\\';
    out += c;
    // A lone percent sign would start a field code.
    if (c == '%') out += '%';
  }
  return quote ? "\"" + out + "\"" : out;
}

AutostartFiles::AutostartFiles(std::string config_home, std::vector<std::string> config_dirs, std::string program)
    : config_home_(std::move(config_home)), config_dirs_(std::move(config_dirs)), program_(std::move(program)) {}

AutostartFiles AutostartFiles::for_this_program() {
  // Without a home there is no entry of ours to read or write.
  const char* search_path = g_getenv("PATH");
  return AutostartFiles(user_config_home().value_or(""), system_config_dirs(),
                        autostart_command(running_program(), search_path ? search_path : ""));
}

std::string AutostartFiles::user_file() const { return config_home_.empty() ? "" : in_autostart(config_home_); }

std::string AutostartFiles::system_file() const {
  for (const auto& dir : config_dirs_) {
    std::string path = in_autostart(dir);
    if (exists(path)) return path;
  }
  return "";
}

Result<bool> AutostartFiles::enabled() const {
  std::string ours = user_file();
  if (!ours.empty() && exists(ours)) return starts_at_login(ours);
  std::string system = system_file();
  return !system.empty() && starts_at_login(system);
}

Status AutostartFiles::set_enabled(bool on) const {
  std::string path = user_file();
  if (path.empty()) return fail("unknown path");
  if (is_directory(path)) return write_failure("a folder has our entry's name", path);
  std::string system = system_file();
  if (!on && system.empty()) {
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) return write_failure(g_strerror(errno), path);
    return {};
  }

  KeyFilePtr file(g_key_file_new());
  g_key_file_set_string(file.get(), kGroup, "Type", "Application");
  g_key_file_set_string(file.get(), kGroup, "Name", kProductName);
  g_key_file_set_string(file.get(), kGroup, "Icon", kIdentifier);
  g_key_file_set_string(file.get(), kGroup, "Exec", (quote_exec_argument(program_) + " --autostart").c_str());
  g_key_file_set_string(file.get(), kGroup, "TryExec", program_.c_str());
  g_key_file_set_boolean(file.get(), kGroup, "Terminal", false);
  if (on) {
    g_key_file_set_boolean(file.get(), kGroup, "X-GNOME-Autostart-enabled", true);
  } else {
    // Our entry of the same name hides the system's.
    g_key_file_set_boolean(file.get(), kGroup, "Hidden", true);
  }
  gsize size = 0;
  GText data(g_key_file_to_data(file.get(), &size, nullptr));

  std::string dir = config_home_ + "/autostart";
  if (g_mkdir_with_parents(dir.c_str(), 0700) != 0) return write_failure(g_strerror(errno), dir);
  // Replaced whole: a crash never leaves half an entry, and a symbolic link
  // is replaced, not followed.
  if (auto written = replace_file(path, std::string_view(data.get(), size)); !written)
    return write_failure(written.error(), path);
  return {};
}

} // namespace pellix
