// What one get_system_stats costs on this machine apart from its 350 ms CPU
// window: the process-table count done when the reader is created (a read of
// /proc/loadavg once it has agreed with a scan, else the scan), the two
// /proc/stat reads and the /proc/meminfo read.
#include <benchmark/benchmark.h>

#include "services/system_stats.h"

namespace {

using pellix::SystemReader;

void BM_ReaderCreation(benchmark::State& state) {
  std::uint64_t processes = 0;
  for (auto _ : state) {
    SystemReader reader("/proc");
    processes = reader.process_count();
    benchmark::DoNotOptimize(processes);
  }
  state.counters["entries"] = static_cast<double>(processes);
}
BENCHMARK(BM_ReaderCreation)->Unit(benchmark::kMicrosecond);

// The scan of every process and thread directory, which the count was
// before it read loadavg, and still is where loadavg disagrees.
void BM_ProcessTableScan(benchmark::State& state) {
  std::uint64_t entries = 0;
  for (auto _ : state) {
    entries = pellix::count_process_entries("/proc");
    benchmark::DoNotOptimize(entries);
  }
  state.counters["entries"] = static_cast<double>(entries);
}
BENCHMARK(BM_ProcessTableScan)->Unit(benchmark::kMicrosecond);

void BM_TwoCpuSamples(benchmark::State& state) {
  SystemReader reader("/proc"); // created, and its scan paid, before timing
  for (auto _ : state) {
    reader.refresh_cpu();
    reader.refresh_cpu();
    benchmark::DoNotOptimize(reader.cpu_usage());
  }
}
BENCHMARK(BM_TwoCpuSamples)->Unit(benchmark::kMicrosecond);

void BM_Meminfo(benchmark::State& state) {
  SystemReader reader("/proc");
  for (auto _ : state) {
    reader.refresh_memory();
    benchmark::DoNotOptimize(reader.used_memory());
  }
}
BENCHMARK(BM_Meminfo)->Unit(benchmark::kMicrosecond);

// The whole command body with the window set to zero.
void BM_StatsWithoutWindow(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(pellix::collect_system_stats("/proc", std::chrono::milliseconds(0)));
}
BENCHMARK(BM_StatsWithoutWindow)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
