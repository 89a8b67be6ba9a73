#include "core/regular_file.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pellix {

// A FIFO or device of that name must not hang the main thread, hence the
// non-blocking open and the regular-file check; a huge file must not
// either, hence the cap.
std::optional<std::string> read_regular_file(const std::string& path, long max_bytes) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return std::nullopt;
  std::optional<std::string> content;
  struct stat info {};
  if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size <= max_bytes) {
    content.emplace();
    content->reserve(static_cast<std::size_t>(info.st_size));
    char buffer[16384];
    for (;;) {
      ssize_t n = ::read(fd, buffer, sizeof buffer);
      if (n > 0) {
        content->append(buffer, static_cast<std::size_t>(n));
        // A file that grew after fstat (or lies about its size, as /proc does).
        if (content->size() > static_cast<std::size_t>(max_bytes)) {
          content.reset();
          break;
        }
      } else if (n == 0) {
        break;
      } else if (errno != EINTR) {
        content.reset();
        break;
      }
    }
  }
  ::close(fd);
  return content;
}

} // namespace pellix
