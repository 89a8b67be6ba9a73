// What one search_apps costs the host: a 3-letter query over 500 installed
// applications, read by GIO from a generated folder of desktop entries.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <gio/gdesktopappinfo.h>
#include <unistd.h>

#include "services/app_index.h"

namespace {

namespace fs = std::filesystem;

constexpr int kEntries = 500;

// Words that real menus are made of, so that a query hits some names, some
// generic names and some keywords, as it would on a desktop.
const char* const kWords[] = {"Calculator", "Calendar", "Terminal", "Editor", "Viewer", "Player", "Browser",
                              "Mail", "Camera", "Maps", "Notes", "Scanner", "Settings", "Monitor", "Recorder",
                              "Paint", "Chat", "Music", "Video", "Files"};

pellix::AppCatalog generated_catalog() {
  fs::path dir = fs::temp_directory_path() / ("pellix-bench-apps-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  GList* infos = nullptr;
  for (int i = 0; i < kEntries; ++i) {
    const char* a = kWords[i % 20];
    const char* b = kWords[(i / 20) % 20];
    fs::path file = dir / ("org.bench.App" + std::to_string(i) + ".desktop");
    std::ofstream(file) << "[Desktop Entry]\nType=Application\nName=" << a << " " << b << " " << i
                        << "\nGenericName=" << b << " tool\nComment=Does " << a << " things\nKeywords=" << b << ";"
                        << a << ";bench;\nExec=/bin/true %U\nIcon=app" << i << "\n";
    if (auto* info = g_desktop_app_info_new_from_filename(file.c_str())) infos = g_list_prepend(infos, info);
  }
  pellix::AppCatalog catalog(pellix::shown_entries(infos));
  g_list_free_full(infos, g_object_unref);
  fs::remove_all(dir);
  return catalog;
}

void BM_SearchThreeLetters(benchmark::State& state) {
  pellix::AppCatalog catalog = generated_catalog();
  std::size_t found = 0;
  for (auto _ : state) {
    auto matches = catalog.search("cal");
    found = matches.size();
    benchmark::DoNotOptimize(matches);
  }
  state.counters["entries"] = static_cast<double>(catalog.size());
  state.counters["found"] = static_cast<double>(found);
}
BENCHMARK(BM_SearchThreeLetters)->Unit(benchmark::kMicrosecond);

// The catalog built from the entries GIO has read: paid once, off the main thread.
void BM_BuildCatalog(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(generated_catalog());
}
BENCHMARK(BM_BuildCatalog)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
