#include "core/stored_file.h"

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <system_error>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pellix {

namespace {

std::string errno_text(int error) { return std::system_category().message(error); }

Status write_all(int fd, std::string_view content) {
  while (!content.empty()) {
    ssize_t n = ::write(fd, content.data(), content.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(errno_text(errno));
    }
    content.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

} // namespace

// The rename replaces whatever has the name (a symlink, a FIFO) without
// opening it.
Status replace_file(const std::string& path, std::string_view content) {
  std::error_code ec;
  auto folder = std::filesystem::path(path).parent_path();
  // create_directories asks for 0777; the process umask trims it.
  if (!folder.empty()) std::filesystem::create_directories(folder, ec);
  if (ec) return fail(ec.message());
  static std::atomic<unsigned> counter{0};
  auto slash = path.rfind('/');
  std::string dir = slash == std::string::npos ? "." : path.substr(0, slash + 1);
  std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  std::string temp;
  int fd = -1;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    temp = dir + "." + base + "." + std::to_string(::getpid()) + "." + std::to_string(counter++) + ".tmp";
    fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) return fail(errno_text(errno));
  }
  if (fd < 0) return fail(errno_text(EEXIST));
  Status written = write_all(fd, content);
  if (written && ::fsync(fd) != 0) written = fail(errno_text(errno));
  if (::close(fd) != 0 && written) written = fail(errno_text(errno));
  if (written && ::rename(temp.c_str(), path.c_str()) != 0) written = fail(errno_text(errno));
  if (!written) ::unlink(temp.c_str());
  return written;
}

namespace {

// The writer's process ID in a name ".<file>.<pid>.<n>.tmp" that
// replace_file made; 0 for any other name.
pid_t temporary_writer(std::string_view name) {
  constexpr std::string_view suffix = ".tmp";
  if (name.size() < 1 + suffix.size() || name.front() != '.' || !name.ends_with(suffix)) return 0;
  name.remove_suffix(suffix.size());
  auto digits = [](std::string_view text) {
    return !text.empty() && text.size() <= 10 && text.find_first_not_of("0123456789") == std::string_view::npos;
  };
  auto dot = name.rfind('.');
  if (dot == std::string_view::npos || !digits(name.substr(dot + 1))) return 0;
  name = name.substr(0, dot);
  dot = name.rfind('.');
  // At least one character of the file's own name before the process ID.
  if (dot == std::string_view::npos || dot < 2 || !digits(name.substr(dot + 1))) return 0;
  long pid = std::stol(std::string(name.substr(dot + 1)));
  return pid > 0 && pid <= 0x7fffffff ? static_cast<pid_t>(pid) : 0;
}

bool process_runs(pid_t pid) { return ::kill(pid, 0) == 0 || errno == EPERM; }

} // namespace

int remove_stale_temporaries(const std::string& folder) {
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return 0;
  int removed = 0;
  while (const dirent* entry = ::readdir(dir)) {
    pid_t writer = temporary_writer(entry->d_name);
    if (writer == 0 || process_runs(writer)) continue;
    // Only files: unlinkat without AT_REMOVEDIR leaves a folder of that name alone.
    if (::unlinkat(::dirfd(dir), entry->d_name, 0) == 0) ++removed;
  }
  ::closedir(dir);
  return removed;
}

} // namespace pellix
