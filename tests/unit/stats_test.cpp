#include <gtest/gtest.h>

#include <fstream>
#include <limits>

#include "commands/commands.h"
#include "fakes.h"
#include "fixture_dir.h"
#include "services/system_stats.h"
#include "temp_dir.h"

using namespace pellix;
using namespace pellix::testing;

namespace {

constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
constexpr std::uint64_t KiB = 1024;

std::string cpu_line(const std::string& fields) { return "cpu  " + fields + "\ncpu0 1 2 3 4 5 6 7 8 9 10\n"; }

TEST(CpuSample, WorkExcludesGuestAndIdleTime) {
  struct Case {
    std::string text;
    std::optional<CpuSample> expected;
  };
  const Case cases[] = {
      // user nice system idle iowait irq softirq steal guest guest_nice
      {cpu_line("100 20 50 800 30 5 5 7 0 0"), CpuSample{180, 1017}},
      // Guest time is inside user and nice: it leaves the work, joins the total.
      {cpu_line("1000 300 0 0 0 0 0 0 600 100"), CpuSample{600, 1300}},
      // Guest larger than user counts that difference as 0.
      {cpu_line("10 0 0 0 0 0 0 0 50 0"), CpuSample{0, 50}},
      // An older kernel with fewer columns.
      {cpu_line("100 0 50 800"), CpuSample{150, 950}},
      // The aggregate line need not come first; per-CPU lines are not it.
      {"intr 5\ncpu0 9 9 9 9\ncpu 1 1 1 1 1 1 1 1 1 1\n", CpuSample{3, 8}},
      {"cpu\t1 2 3 4 5 6 7 8 9 10", CpuSample{16, 52}},
      // Counters that do not parse count as 0; huge ones saturate.
      {cpu_line("x 1 -3 4 5"), CpuSample{1, 10}},
      {cpu_line("99999999999999999999999 0 1 1"), CpuSample{kMax, kMax}},
      {cpu_line("18446744073709551615 0 18446744073709551615 0"), CpuSample{kMax, kMax}},
      {"cpu0 1 2 3 4\n", std::nullopt},
      {"", std::nullopt},
      {std::string("\0\xff\xfe garbage\n\n", 14), std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_cpu_sample(c.text), c.expected) << c.text;
}

TEST(CpuSample, UsageIsTheBusyShareOfTheWindow) {
  struct Case {
    CpuSample first, second;
    float expected;
  };
  const Case cases[] = {
      {{150, 1000}, {225, 1125}, 60.0f},
      {{150, 1000}, {150, 1400}, 0.0f},
      {{150, 1000}, {550, 1400}, 100.0f},
      {{150, 1000}, {151, 1400}, 0.25f},
      {{0, 0}, {1, 3}, 100.0f / 3.0f},
      // No progress: work 0 over a total counted as 1.
      {{500, 900}, {500, 900}, 0.0f},
      // Counters going backwards (a CPU taken offline) never go negative.
      {{500, 900}, {400, 800}, 0.0f},
      // Saturated totals could make the work exceed the total: capped.
      {{kMax - 10, kMax}, {kMax, kMax}, 100.0f},
  };
  for (const auto& c : cases)
    EXPECT_FLOAT_EQ(cpu_usage_between(c.first, c.second), c.expected) << c.first.work << "/" << c.first.total << " → "
                                                                 << c.second.work << "/" << c.second.total;
}

TEST(CpuSample, GuestOnlyWindowIsNearlyIdle) {
  auto first = parse_cpu_sample(cpu_line("1000 0 100 5000 0 0 0 0 1000 0"));
  auto second = parse_cpu_sample(cpu_line("2000 0 101 5000 0 0 0 20 2000 0"));
  ASSERT_TRUE(first && second);
  EXPECT_LT(cpu_usage_between(*first, *second), 0.1f);
}

TEST(Memory, UsedIsTotalLessAvailable) {
  struct Case {
    std::string text;
    MemorySample expected;
  };
  const Case cases[] = {
      {"MemTotal: 1000 kB\nMemFree: 100 kB\nMemAvailable: 600 kB\nCached: 50 kB\n", {1000 * KiB, 400 * KiB}},
      // Without MemAvailable: free + buffers + cached + reclaimable - shmem.
      {"MemTotal: 1000 kB\nMemFree: 100 kB\nBuffers: 20 kB\nCached: 300 kB\nSReclaimable: 30 kB\nShmem: 50 kB\n",
       {1000 * KiB, 600 * KiB}},
      {"MemTotal: 1000 kB\nMemFree: 10 kB\nShmem: 50 kB\n", {1000 * KiB, 1000 * KiB}},
      {"MemTotal: 1000 kB\nMemAvailable: 2000 kB\n", {1000 * KiB, 0}},
      {"MemTotal: 18446744073709551615 kB\nMemAvailable: 0 kB\n", {kMax, kMax}},
      {"MemAvailable: 5 kB\n", {0, 0}},
      {"MemTotal 1000 kB\nMemTotal:\n", {0, 0}},
      {"", {0, 0}},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_meminfo(c.text), c.expected) << c.text;
}

TEST(ShortestFloat, WritesTheFloatNotTheNearestDouble) {
  EXPECT_EQ(shortest_float(12.3f).dump(), "12.3");
  EXPECT_EQ(shortest_float(12.5f).dump(), "12.5");
  EXPECT_EQ(shortest_float(0.0f).dump(), "0.0");
  EXPECT_EQ(shortest_float(100.0f).dump(), "100.0");
  EXPECT_EQ(shortest_float(100.0f / 3.0f).dump(), "33.333332");
  EXPECT_EQ(shortest_float(0.25f).dump(), "0.25");
  EXPECT_EQ(shortest_float(std::numeric_limits<float>::quiet_NaN()).dump(), "null");
}

TEST(ProcessTable, CountsProcessesAndTheirAdditionalThreads) {
  // 1, 42 with thread 43, and 99 without a task directory; "sys", "123abc"
  // and the plain file "77" are not processes.
  EXPECT_EQ(count_process_entries((kFixtureDir / "proc-basic").string()), 4u);
  // A process with 40 threads counts 40, plus process 1.
  EXPECT_EQ(count_process_entries((kFixtureDir / "proc-threads").string()), 41u);
  EXPECT_EQ(count_process_entries((kFixtureDir / "proc-no-memavailable").string()), 0u);
  EXPECT_EQ(count_process_entries((kFixtureDir / "does-not-exist").string()), 0u);
}

TEST(ProcessTable, ReadsTheKernelsTaskCountFromLoadavg) {
  EXPECT_EQ(parse_loadavg_tasks("0.69 1.37 2.04 3/128 1373\n"), 128u);
  EXPECT_EQ(parse_loadavg_tasks("0.00 0.01 0.05 1/4 9"), 4u);
  EXPECT_EQ(parse_loadavg_tasks(""), std::nullopt);
  EXPECT_EQ(parse_loadavg_tasks("0.69 1.37 2.04 3 128"), std::nullopt);
  EXPECT_EQ(parse_loadavg_tasks("0.69 1.37 2.04 3/ 128"), std::nullopt);
  EXPECT_EQ(parse_loadavg_tasks("0.69 1.37 2.04 3/12x 1"), std::nullopt);
  EXPECT_EQ(parse_loadavg_tasks("0.69 1.37\n2.04 3/128 1"), std::nullopt) << "the fields are on the first line";
}

TEST(ProcessTable, CountsFromLoadavgOnlyOnceAScanHasAgreedWithIt) {
  // A tree whose loadavg disagrees with its scan (as in a PID namespace):
  // the scan is the answer, each time.
  TempDir other;
  other.write("1/task/1/stat", "");
  other.write("2/task/2/stat", "");
  other.write("loadavg", "0.00 0.00 0.00 1/300 9\n");
  EXPECT_EQ(count_tasks(other.str()), 2u);
  EXPECT_EQ(count_tasks(other.str()), 2u);
  // No loadavg at all: the scan.
  EXPECT_EQ(count_tasks((kFixtureDir / "proc-basic").string()), 4u);

  // They agree: from then on loadavg is read, and the scan no longer.
  TempDir same;
  same.write("1/task/1/stat", "");
  same.write("5/task/5/stat", "");
  same.write("5/task/6/stat", "");
  same.write("loadavg", "0.00 0.00 0.00 1/3 9\n");
  EXPECT_EQ(count_tasks(same.str()), 3u);
  same.write("loadavg", "0.00 0.00 0.00 1/7 9\n");
  EXPECT_EQ(count_tasks(same.str()), 7u) << "read from loadavg after the agreement";
  std::filesystem::remove(same.path() / "loadavg");
  EXPECT_EQ(count_tasks(same.str()), 3u) << "an unreadable loadavg falls back to the scan";
}

TEST(ProcessTable, LoadavgGivesTheScansFigureOnThisMachine) {
  // Whichever way it was counted, the figure is the scan's, give or take
  // the tasks that came and went in between.
  std::uint64_t counted = count_tasks("/proc");
  std::uint64_t scanned = count_process_entries("/proc");
  EXPECT_LE(counted > scanned ? counted - scanned : scanned - counted, 10u);
  // Both read while other tasks come and go: they agree in one of a few tries,
  // unless this /proc shows only part of the system (a PID namespace).
  auto loadavg = [] {
    std::ifstream in("/proc/loadavg");
    return parse_loadavg_tasks(std::string(std::istreambuf_iterator<char>(in), {}));
  };
  bool agreed = false;
  for (int i = 0; i < 20 && !agreed; ++i) {
    auto before = loadavg();
    scanned = count_process_entries("/proc");
    auto after = loadavg();
    ASSERT_TRUE(before && after);
    agreed = *before == scanned && *after == scanned;
  }
  if (!agreed) GTEST_SKIP() << "this /proc does not show every task of the system: the scan is used";
}

TEST(SystemReader, ReadsFixtureTrees) {
  SystemStats basic = collect_system_stats((kFixtureDir / "proc-basic").string(), std::chrono::milliseconds(0));
  EXPECT_EQ(basic.cpu_usage, 0.0f) << "the counters did not move between the samples";
  EXPECT_EQ(basic.ram_total, 16318460 * KiB);
  EXPECT_EQ(basic.ram_used, (16318460 - 8954504) * KiB);
  EXPECT_EQ(basic.processes, 4u);

  SystemStats fallback = collect_system_stats((kFixtureDir / "proc-no-memavailable").string(), std::chrono::milliseconds(0));
  EXPECT_EQ(fallback.ram_total, 8000000 * KiB);
  EXPECT_EQ(fallback.ram_used, (8000000 - (1000000 + 200000 + 3000000 + 300000 - 500000)) * KiB);
  EXPECT_EQ(fallback.cpu_usage, 0.0f) << "no /proc/stat";

  SystemStats nothing = collect_system_stats((kFixtureDir / "does-not-exist").string(), std::chrono::milliseconds(0));
  EXPECT_EQ(stats_to_json(nothing).dump(), R"({"cpuUsage":0.0,"ramUsed":0,"ramTotal":0,"processes":0})");
}

TEST(SystemReader, UsageComesFromTheLastTwoCpuRefreshes) {
  TempDir proc;
  proc.write("stat", cpu_line("100 0 50 850 0 0 0 0 0 0"));
  SystemReader reader(proc.str());
  reader.refresh_cpu();
  EXPECT_EQ(reader.cpu_usage(), 0.0f) << "one sample is no window";
  proc.write("stat", cpu_line("175 0 75 875 0 0 0 0 0 0"));
  reader.refresh_cpu();
  EXPECT_EQ(reader.cpu_usage(), 80.0f);
  proc.write("stat", cpu_line("175 0 75 975 0 0 0 0 0 0"));
  reader.refresh_cpu();
  EXPECT_EQ(reader.cpu_usage(), 0.0f);
  std::filesystem::remove(proc.path() / "stat");
  reader.refresh_cpu();
  EXPECT_EQ(reader.cpu_usage(), 0.0f) << "a sample that cannot be read gives no usage";
}

TEST(SystemStatsCommand, RunsOnTheTaskRunnerAndAnswersInOrder) {
  Dispatcher d;
  register_stats_commands(d, (kFixtureDir / "proc-basic").string());
  FakeApp app;
  std::optional<Answer> answer;
  d.dispatch("get_system_stats", {{"unused", true}}, Context{app, nullptr}, [&](Answer r) { answer = std::move(r); });
  EXPECT_EQ(app.tasks_.runs, 1) << "the CPU window must not hold the main thread";
  ASSERT_TRUE(answer && *answer);
  EXPECT_EQ((*answer)->dump(), R"({"cpuUsage":0.0,"ramUsed":)" + std::to_string((16318460 - 8954504) * KiB) +
                                   R"(,"ramTotal":)" + std::to_string(16318460 * KiB) + R"(,"processes":4})");
}

TEST(SystemStatsCommand, ReadsThisMachine) {
  SystemStats stats = collect_system_stats("/proc", std::chrono::milliseconds(50));
  EXPECT_GE(stats.cpu_usage, 0.0f);
  EXPECT_LE(stats.cpu_usage, 100.0f);
  EXPECT_GT(stats.ram_total, 0u);
  EXPECT_LE(stats.ram_used, stats.ram_total);
  EXPECT_GE(stats.processes, 1u);
  Json json = stats_to_json(stats);
  EXPECT_TRUE(json["ramUsed"].is_number_unsigned());
  EXPECT_TRUE(json["processes"].is_number_unsigned());
}

} // namespace
