// CPU, memory and process-table figures read from a /proc tree. Parsing
// takes text and file reading is kept apart, so the arithmetic is tested on
// sample text and the reader on fixture trees.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.h"

namespace pellix {

// One reading of the aggregate "cpu" line of /proc/stat, in clock ticks.
struct CpuSample {
  std::uint64_t work = 0;
  std::uint64_t total = 0;
  bool operator==(const CpuSample&) const = default;
};

// Nothing when the text has no aggregate cpu line.
std::optional<CpuSample> parse_cpu_sample(std::string_view proc_stat);

// Busy share between two samples in percent, 0 to 100.
float cpu_usage_between(const CpuSample& first, const CpuSample& second);

struct MemorySample {
  std::uint64_t total = 0; // bytes
  std::uint64_t used = 0;  // bytes
  bool operator==(const MemorySample&) const = default;
};

MemorySample parse_meminfo(std::string_view meminfo);

// Every process under `proc_root` plus each of its additional threads.
std::uint64_t count_process_entries(const std::string& proc_root);

// The kernel's count of its tasks (processes and threads), the number after
// the slash in the fourth field of /proc/loadavg; nothing when the text has
// no such field.
std::optional<std::uint64_t> parse_loadavg_tasks(std::string_view loadavg);

// The count of count_process_entries, read from `proc_root`/loadavg when that
// gives the same number: for a /proc that shows every task of the system,
// not in a PID namespace of its own nor with hidepid, where the scan is the
// answer. Until a scan has once agreed with the loadavg figures read just
// before and just after it, each count is a scan; after that, for the life of
// the process, a count of that tree reads loadavg (a read of a few dozen
// bytes instead of opening a directory per process).
std::uint64_t count_tasks(const std::string& proc_root);

// Reads one /proc tree. Creating it scans the process table; CPU usage is
// the busy share between the last two refresh_cpu calls.
class SystemReader {
public:
  explicit SystemReader(std::string proc_root);

  void refresh_cpu();
  void refresh_memory();

  float cpu_usage() const;
  std::uint64_t total_memory() const { return memory_.total; }
  std::uint64_t used_memory() const { return memory_.used; }
  std::uint64_t process_count() const { return processes_; }

private:
  std::string root_;
  std::optional<CpuSample> previous_;
  std::optional<CpuSample> latest_;
  MemorySample memory_;
  std::uint64_t processes_ = 0;
};

struct SystemStats {
  float cpu_usage = 0;
  std::uint64_t ram_used = 0;
  std::uint64_t ram_total = 0;
  std::uint64_t processes = 0;
};

inline constexpr std::chrono::milliseconds kCpuWindow{350};

// One full measurement: a fresh reader, two CPU samples `window` apart, then
// memory. Blocks the calling thread for the window.
SystemStats collect_system_stats(const std::string& proc_root, std::chrono::milliseconds window = kCpuWindow);

// cpuUsage, ramUsed, ramTotal, processes, in this order.
Json stats_to_json(const SystemStats& stats);

// A float as the JSON number of its shortest decimal form, so that 12.3f is
// written 12.3 and not as the double nearest to it.
Json shortest_float(float value);

} // namespace pellix
