/*
 * Turns the text of a /proc tree into CPU, memory and task figures. SystemReader reads the stat
 * and meminfo files whole and hands them to the parsers, which walk the lines and combine the
 * counters with saturating arithmetic, so that odd input gives a bounded figure and not a wrapped
 * one. CPU usage is a difference, so refresh_cpu has to succeed twice in a row before cpu_usage
 * has something to compare. The task count is taken in the constructor, and the set of trees whose
 * loadavg has proved right is shared by the whole process under a mutex.
 */
#include "services/system_stats.h"

#include <array>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <limits>
#include <mutex>
#include <set>
#include <thread>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>


namespace pellix {

namespace {

constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();

// The test is made before the sum, since an unsigned sum that wrapped would look like a small
// valid counter.
std::uint64_t add(std::uint64_t a, std::uint64_t b) { return a > kMax - b ? kMax : a + b; }
// Stops at 0: a guest count read as larger than user would otherwise become a huge number.
std::uint64_t sub(std::uint64_t a, std::uint64_t b) { return a > b ? a - b : 0; }
// The check for b != 0 comes first to keep the division off zero.
std::uint64_t mul(std::uint64_t a, std::uint64_t b) { return b != 0 && a > kMax / b ? kMax : a * b; }

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// The next blank-separated token of `rest`, consumed from it.
std::string_view next_token(std::string_view& rest) {
  std::size_t start = 0;
  while (start < rest.size() && is_blank(rest[start])) ++start;
  std::size_t end = start;
  while (end < rest.size() && !is_blank(rest[end])) ++end;
  std::string_view token = rest.substr(start, end - start);
  rest.remove_prefix(end);
  return token;
}

// A counter that does not parse counts as 0; one beyond 64 bits as the
// largest value, in keeping with the saturating sums.
std::uint64_t parse_counter(std::string_view token) {
  std::uint64_t value = 0;
  auto [ptr, ec] = std::from_chars(token.data(), token.data() + token.size(), value);
  if (ec == std::errc::result_out_of_range) return kMax;
  // A token must be digits to its end: "12kB" counts as 0, not 12.
  if (ec != std::errc() || ptr != token.data() + token.size()) return 0;
  return value;
}

// The visitor returns false to stop early. A last line without a newline is still visited, and a
// final newline adds no empty line after it.
template <typename F> void for_each_line(std::string_view text, F&& visit) {
  while (!text.empty()) {
    std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (!visit(line)) return;
    if (end == std::string_view::npos) return;
    text.remove_prefix(end + 1);
  }
}

// /proc files report a size of 0, so read until the end rather than by size.
std::optional<std::string> read_file(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::string content;
  char buffer[8192];
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n > 0) {
      content.append(buffer, static_cast<std::size_t>(n));
    } else if (n == 0) {
      break;
    } else if (errno != EINTR) {
      ::close(fd);
      // What was read before the error is dropped, so a caller gets the whole file or nothing.
      return std::nullopt;
    }
  }
  ::close(fd);
  return content;
}

bool is_decimal(const char* name) {
  if (*name == '\0') return false;
  for (; *name != '\0'; ++name)
    if (*name < '0' || *name > '9') return false;
  return true;
}

bool is_directory(int dir_fd, const dirent* entry) {
  if (entry->d_type == DT_DIR) return true;
  // Some file systems leave the type unknown; those entries need the fstatat below, while a known
  // type other than a directory is settled here without a system call.
  if (entry->d_type != DT_UNKNOWN) return false;
  struct stat info {};
  return ::fstatat(dir_fd, entry->d_name, &info, 0) == 0 && S_ISDIR(info.st_mode);
}

// Threads of one process other than its main thread.
std::uint64_t count_additional_threads(int proc_fd, const char* pid) {
  std::string task = std::string(pid) + "/task";
  int fd = ::openat(proc_fd, task.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // A process that ended since it was listed has no task folder; its caller still counts it as
  // one.
  if (fd < 0) return 0;
  DIR* dir = ::fdopendir(fd);
  // From here a successful fdopendir owns the descriptor and closedir closes it; after a failure
  // it must be closed by hand.
  if (dir == nullptr) {
    ::close(fd);
    return 0;
  }
  std::uint64_t count = 0;
  while (const dirent* entry = ::readdir(dir))
    if (is_decimal(entry->d_name) && std::string_view(entry->d_name) != pid) ++count;
  ::closedir(dir);
  return count;
}

} // namespace

std::optional<CpuSample> parse_cpu_sample(std::string_view proc_stat) {
  std::optional<CpuSample> sample;
  for_each_line(proc_stat, [&](std::string_view line) {
    std::string_view rest = line;
    // The whole token is compared, so the per-core lines "cpu0", "cpu1" do not match.
    if (next_token(rest) != "cpu") return true;
    // user nice system idle iowait irq softirq steal guest guest_nice; an
    // older kernel that writes fewer leaves the rest at 0.
    std::array<std::uint64_t, 10> f{};
    for (auto& field : f) {
      std::string_view token = next_token(rest);
      if (token.empty()) break;
      field = parse_counter(token);
    }
    auto [user, nice, system, idle, iowait, irq, softirq, steal, guest, guest_nice] = f;
    // Guest time is already inside user and nice; it is not work of this host.
    std::uint64_t work = add(add(add(add(sub(user, guest), sub(nice, guest_nice)), system), irq), softirq);
    // Guest time comes back here, as time passed but not worked. With user 100, guest 30, system
    // 20 and idle 50, work is 70 + 20 = 90 and total is 90 + 50 + 30 = 170.
    std::uint64_t total = add(add(add(add(add(work, idle), iowait), guest), guest_nice), steal);
    sample = CpuSample{work, total};
    return false;
  });
  return sample;
}

float cpu_usage_between(const CpuSample& first, const CpuSample& second) {
  std::uint64_t work = second.work > first.work ? second.work - first.work : 0;
  // A total that did not grow becomes 1, which avoids dividing by zero; the cap below then holds
  // the result at 100 if work did grow. Normally, going from 100 of 400 to 150 of 600 gives 50 /
  // 200, or 25 percent.
  std::uint64_t total = second.total > first.total ? second.total - first.total : 1;
  float usage = static_cast<float>(work) / static_cast<float>(total) * 100.0f;
  return usage < 100.0f ? usage : 100.0f;
}

MemorySample parse_meminfo(std::string_view meminfo) {
  std::uint64_t total = 0, free = 0, buffers = 0, cached = 0, reclaimable = 0, shmem = 0;
  // Kept optional so that a MemAvailable of 0 is told apart from a missing line.
  std::optional<std::uint64_t> available;
  for_each_line(meminfo, [&](std::string_view line) {
    std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) return true;
    std::string_view key = line.substr(0, colon);
    std::string_view rest = line.substr(colon + 1);
    // The figures are in units of 1024 bytes; the "kB" after the number stays unread in rest.
    std::uint64_t bytes = mul(parse_counter(next_token(rest)), 1024);
    if (key == "MemTotal") total = bytes;
    else if (key == "MemAvailable") available = bytes;
    else if (key == "MemFree") free = bytes;
    else if (key == "Buffers") buffers = bytes;
    else if (key == "Cached") cached = bytes;
    else if (key == "SReclaimable") reclaimable = bytes;
    else if (key == "Shmem") shmem = bytes;
    return true;
  });
  // Kernels before 3.14 have no MemAvailable line.
  std::uint64_t usable = available ? *available : sub(add(add(add(free, buffers), cached), reclaimable), shmem);
  // Without MemAvailable, a total of 8000 kB with 1000 free, 200 buffers, 3000 cached, 300
  // reclaimable and 500 shmem has 4000 usable, so 4000 used. Shmem is taken off because it is
  // counted in Cached but cannot simply be dropped.
  return MemorySample{total, sub(total, usable)};
}

std::uint64_t count_process_entries(const std::string& proc_root) {
  DIR* dir = ::opendir(proc_root.c_str());
  if (dir == nullptr) return 0;
  // Borrowed from dir and valid until closedir, so it must not be closed separately.
  int proc_fd = ::dirfd(dir);
  std::uint64_t count = 0;
  while (const dirent* entry = ::readdir(dir)) {
    if (!is_decimal(entry->d_name) || !is_directory(proc_fd, entry)) continue;
    // The 1 stands for the main thread, which the helper leaves out: process 42 with tasks 42, 43
    // and 44 adds 3.
    count = add(count, add(1, count_additional_threads(proc_fd, entry->d_name)));
  }
  ::closedir(dir);
  return count;
}

std::optional<std::uint64_t> parse_loadavg_tasks(std::string_view loadavg) {
  // "0.69 1.37 2.04 3/128 1373": the fourth field is runnable/total.
  std::string_view rest = loadavg.substr(0, loadavg.find('\n'));
  std::string_view field;
  // Running out of fields leaves an empty token, which has no slash and so ends as nothing.
  for (int i = 0; i < 4; ++i) field = next_token(rest);
  std::size_t slash = field.find('/');
  if (slash == std::string_view::npos) return std::nullopt;
  std::string_view total = field.substr(slash + 1);
  std::uint64_t value = 0;
  auto [ptr, ec] = std::from_chars(total.data(), total.data() + total.size(), value);
  if (ec != std::errc() || ptr != total.data() + total.size() || total.empty()) return std::nullopt;
  return value;
}

namespace {

std::optional<std::uint64_t> loadavg_tasks(const std::string& proc_root) {
  auto text = read_file(proc_root + "/loadavg");
  return text ? parse_loadavg_tasks(*text) : std::nullopt;
}

// The trees whose loadavg count has once agreed with a scan.
std::mutex agreed_mutex;
// Guarded by agreed_mutex, which is held just for the lookup or the insertion and not during file
// reads.
std::set<std::string> agreed_roots;

} // namespace

std::uint64_t count_tasks(const std::string& proc_root) {
  bool agreed = false;
  {
    std::lock_guard lock(agreed_mutex);
    agreed = agreed_roots.contains(proc_root);
  }
  // Even for an agreed tree, a loadavg that cannot be read or parsed falls through to a scan.
  if (agreed)
    if (auto tasks = loadavg_tasks(proc_root)) return *tasks;
  auto before = loadavg_tasks(proc_root);
  std::uint64_t scanned = count_process_entries(proc_root);
  auto after = loadavg_tasks(proc_root);
  // Unchanged across the scan and equal to it: a task started or ended
  // during the scan leaves the question for the next count.
  if (before && after && *before == scanned && *after == scanned) {
    std::lock_guard lock(agreed_mutex);
    agreed_roots.insert(proc_root);
  }
  return scanned;
}

// Memory and CPU are read only when refreshed: a reading taken here would be
// replaced before anyone looked at it.
SystemReader::SystemReader(std::string proc_root) : root_(std::move(proc_root)) {
  // The refresh calls leave this count alone; a newer one needs a new reader.
  processes_ = count_tasks(root_);
}

void SystemReader::refresh_cpu() {
  // The shift happens even if the read below fails. One failed read therefore makes cpu_usage
  // return 0 until two later reads in a row succeed.
  previous_ = latest_;
  auto text = read_file(root_ + "/stat");
  latest_ = text ? parse_cpu_sample(*text) : std::nullopt;
}

void SystemReader::refresh_memory() {
  auto text = read_file(root_ + "/meminfo");
  // A failed read resets both figures to 0 instead of keeping old ones.
  memory_ = text ? parse_meminfo(*text) : MemorySample{};
}

float SystemReader::cpu_usage() const {
  if (!previous_ || !latest_) return 0.0f;
  return cpu_usage_between(*previous_, *latest_);
}

SystemStats collect_system_stats(const std::string& proc_root, std::chrono::milliseconds window) {
  SystemReader reader(proc_root);
  reader.refresh_cpu();
  std::this_thread::sleep_for(window);
  reader.refresh_cpu();
  reader.refresh_memory();
  return SystemStats{reader.cpu_usage(), reader.used_memory(), reader.total_memory(), reader.process_count()};
}

Json shortest_float(float value) {
  // JSON has no form for infinity or NaN.
  if (!std::isfinite(value)) return Json(nullptr);
  char buffer[64];
  // Widening 12.3f directly would give 12.300000190734863. Going through the text "12.3" and
  // reading it back as a double gives a value that is printed as 12.3.
  auto written = std::to_chars(buffer, buffer + sizeof buffer, value);
  double widened = 0;
  std::from_chars(buffer, written.ptr, widened);
  return Json(widened);
}

Json stats_to_json(const SystemStats& stats) {
  return Json{{"cpuUsage", shortest_float(stats.cpu_usage)},
              {"ramUsed", stats.ram_used},
              {"ramTotal", stats.ram_total},
              {"processes", stats.processes}};
}

} // namespace pellix
