#include "services/calculator_module.h"

#include <gmodule.h>

#include <cstdio>
#include <filesystem>

// Set by the build from its installation directories.
#ifndef PELLIX_MODULE_DIR_FROM_BINDIR
#define PELLIX_MODULE_DIR_FROM_BINDIR "../lib/pellix-toolbar/modules"
#endif

namespace pellix {

namespace {

// An answer row's text is a figure and a unit; a longer one is no answer.
constexpr std::size_t kMaxAnswerBytes = 128;

} // namespace

CalculatorModule::CalculatorModule(std::vector<std::string> candidates, int msecs)
    : candidates_(std::move(candidates)), msecs_(msecs) {}

std::vector<std::string> CalculatorModule::default_candidates() {
  std::error_code error;
  auto program = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return {};
  const std::string file = std::string(kCalculatorModuleName) + ".so";
  auto bindir = program.parent_path();
  return {(bindir / file).string(), (bindir / PELLIX_MODULE_DIR_FROM_BINDIR / file).lexically_normal().string()};
}

bool CalculatorModule::open_once() {
  if (tried_) return evaluate_ != nullptr;
  tried_ = true;
  for (const auto& path : candidates_) {
    if (!std::filesystem::is_regular_file(path)) continue;
    // Kept open for the rest of the run: the library's threads live on.
    GModule* module = g_module_open(path.c_str(), static_cast<GModuleFlags>(G_MODULE_BIND_LOCAL));
    if (!module) {
      std::fprintf(stderr, "pellix-toolbar: calculatrice: %s\n", g_module_error());
      continue;
    }
    gpointer init = nullptr;
    gpointer evaluate = nullptr;
    if (!g_module_symbol(module, kCalculatorInitSymbol, &init) ||
        !g_module_symbol(module, kCalculatorEvaluateSymbol, &evaluate)) {
      std::fprintf(stderr, "pellix-toolbar: calculatrice: %s\n", g_module_error());
      g_module_close(module);
      continue;
    }
    g_module_make_resident(module);
    if (!reinterpret_cast<CalculatorInitFn>(init)()) {
      std::fprintf(stderr, "pellix-toolbar: calculatrice: définitions illisibles\n");
      return false;
    }
    evaluate_ = reinterpret_cast<CalculatorEvaluateFn>(evaluate);
    loaded_ = true;
    return true;
  }
  std::fprintf(stderr, "pellix-toolbar: calculatrice introuvable\n");
  return false;
}

int CalculatorModule::superseded_cb(void* self) {
  auto* calculator = static_cast<CalculatorModule*>(self);
  return calculator->latest_.load() != calculator->running_.load();
}

std::optional<std::string> CalculatorModule::evaluate(const std::string& text) {
  const std::uint64_t mine = ++latest_;
  std::lock_guard lock(run_mutex_);
  // A newer text came while this one waited: the page has moved on.
  if (latest_.load() != mine) return std::nullopt;
  if (!open_once()) return std::nullopt;
  running_ = mine;
  char out[kMaxAnswerBytes];
  if (!evaluate_(text.c_str(), msecs_, superseded_cb, this, out, sizeof out)) return std::nullopt;
  return std::string(out);
}

} // namespace pellix
