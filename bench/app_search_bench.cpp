// What one search_apps costs the host: 3-letter queries and queries with a
// typo over 500 and 5,000 installed applications (a tenth of them with two
// actions, half with a French name), read as the bar reads them from a generated folder of
// desktop entries and ranked with a launch history of 200 programs; and
// what the catalog of 5,000 entries takes in memory.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <malloc.h>
#include <string>
#include <vector>

#include <unistd.h>

#include "services/app_index.h"
#include "services/launch_history.h"

namespace {

namespace fs = std::filesystem;

// Words that real menus are made of, so that a query hits some names, some
// generic names and some keywords, as it would on a desktop.
const char* const kWords[] = {"Calculator", "Calendar", "Terminal", "Editor", "Viewer", "Player", "Browser",
                              "Mail", "Camera", "Maps", "Notes", "Scanner", "Settings", "Monitor", "Recorder",
                              "Paint", "Chat", "Music", "Video", "Files"};

std::vector<pellix::DesktopEntry> generated_entries(int count) {
  fs::path data = fs::temp_directory_path() / ("pellix-bench-apps-" + std::to_string(::getpid()));
  fs::path dir = data / "applications";
  fs::create_directories(dir);
  for (int i = 0; i < count; ++i) {
    const char* a = kWords[i % 20];
    const char* b = kWords[(i / 20) % 20];
    fs::path file = dir / ("org.bench.App" + std::to_string(i) + ".desktop");
    std::ofstream out(file);
    out << "[Desktop Entry]\nType=Application\nName=" << a << " " << b << " " << i
        << "\nGenericName=" << b << " tool\nComment=Does " << a << " things\nKeywords=" << b << ";" << a
        << ";bench;\nExec=/bin/true %U\nIcon=app" << i << "\n";
    if (i % 2 == 0) out << "Name[fr]=" << b << " de " << a << " " << i << "\n";
    if (i % 10 == 0)
      out << "Actions=new-window;private;\n\n[Desktop Action new-window]\nName=New Window\nExec=/bin/true --new\n\n"
          << "[Desktop Action private]\nName=New Private Window\nExec=/bin/true --private\n";
  }
  auto entries = pellix::read_installed(pellix::DesktopFolders{{data.string()}, {}, {}});
  fs::remove_all(data);
  return entries;
}

// A catalog and the usage of 200 of its programs, launched at various times.
struct Fixture {
  explicit Fixture(int count)
      : catalog(generated_entries(count)), history("", [this] { return now; }) {
    for (int i = 0; i < 200; ++i) {
      for (int k = 0; k <= i % 7; ++k) (void)history.record("org.bench.App" + std::to_string(i * 7 % count) + ".desktop");
      now += 3600;
    }
    usage = pellix::launch_usage(catalog, *history.weights());
  }
  std::int64_t now = 1'800'000'000;
  pellix::AppCatalog catalog;
  pellix::LaunchHistory history;
  std::vector<float> usage;
};

Fixture& fixture(int count) {
  static Fixture small(500), large(5000);
  return count == 500 ? small : large;
}

// Every 3-letter start of the words, and the same letters shifted: queries
// that find many rows and queries that find none.
std::vector<std::string> three_letter_queries() {
  std::vector<std::string> out;
  for (const char* w : kWords) {
    std::string word = w;
    for (std::size_t at = 0; at + 3 <= word.size(); ++at) out.push_back(word.substr(at, 3));
  }
  return out;
}

// Words with one or two typos, the tier every entry is compared in.
const char* const kTypos[] = {"calculatr", "calednar", "termnial", "edtior", "veiwer", "brwoser", "scaner",
                              "setings", "monitr", "recrder", "fierfox", "libre writr"};

double thread_cpu_us() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e6 + static_cast<double>(t.tv_nsec) / 1e3;
}

// Per-query CPU time over many different queries: the median and the 99th
// percentile, which a mean over one query would hide.
void distribution(benchmark::State& state, const std::vector<std::string>& queries) {
  Fixture& f = fixture(static_cast<int>(state.range(0)));
  std::vector<double> times;
  std::size_t found = 0;
  for (auto _ : state) {
    for (const auto& q : queries) {
      double start = thread_cpu_us();
      auto matches = f.catalog.search(q, pellix::kMaxAppMatches, f.usage);
      times.push_back(thread_cpu_us() - start);
      found += matches.size();
      benchmark::DoNotOptimize(matches);
    }
  }
  std::sort(times.begin(), times.end());
  state.counters["median_us"] = times[times.size() / 2];
  state.counters["p99_us"] = times[std::min(times.size() - 1, times.size() * 99 / 100)];
  state.counters["queries"] = static_cast<double>(times.size());
  state.counters["rows_per_query"] = static_cast<double>(found) / static_cast<double>(times.size());
  state.counters["items"] = static_cast<double>(f.catalog.size());
}

void BM_ThreeLetterQueries(benchmark::State& state) { distribution(state, three_letter_queries()); }
BENCHMARK(BM_ThreeLetterQueries)->Arg(500)->Arg(5000)->Unit(benchmark::kMillisecond);

void BM_TypoQueries(benchmark::State& state) {
  distribution(state, std::vector<std::string>(std::begin(kTypos), std::end(kTypos)));
}
BENCHMARK(BM_TypoQueries)->Arg(500)->Arg(5000)->Unit(benchmark::kMillisecond);

// The catalog built from the entries GIO has read: paid once, off the main thread.
void BM_BuildCatalog(benchmark::State& state) {
  auto entries = std::make_shared<const std::vector<pellix::DesktopEntry>>(generated_entries(static_cast<int>(state.range(0))));
  for (auto _ : state) benchmark::DoNotOptimize(pellix::AppCatalog(entries));
}
BENCHMARK(BM_BuildCatalog)->Arg(5000)->Unit(benchmark::kMillisecond);

// Heap in use, as the allocator counts it.
std::size_t heap_in_use() { return mallinfo2().uordblks; }

// Bytes per entry of the 5,000: the reading of the entries (what the
// launcher shares), the catalog prepared from it, and both.
void BM_CatalogMemory(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  std::size_t entries_bytes = 0, catalog_bytes = 0;
  for (auto _ : state) {
    // GIO's own allocations while reading (interned strings, caches) are
    // not the entries': what they take is measured on a copy.
    auto read_by_gio = generated_entries(count);
    malloc_trim(0);
    std::size_t before = heap_in_use();
    auto entries = std::make_shared<const std::vector<pellix::DesktopEntry>>(read_by_gio);
    std::size_t read = heap_in_use();
    auto catalog = std::make_unique<pellix::AppCatalog>(entries);
    std::size_t built = heap_in_use();
    entries_bytes = read - before;
    catalog_bytes = built - read;
    benchmark::DoNotOptimize(catalog);
  }
  state.counters["entries_B_per_entry"] = static_cast<double>(entries_bytes) / count;
  state.counters["catalog_B_per_entry"] = static_cast<double>(catalog_bytes) / count;
  state.counters["total_B_per_entry"] = static_cast<double>(entries_bytes + catalog_bytes) / count;
}
BENCHMARK(BM_CatalogMemory)->Arg(5000)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
