// The calculator's helper process: the program starts it on the first text
// that needs it, writes one text per line to its standard input and reads
// one answer per line from its standard output (core/calculator_interface.h). The
// program ends it when a text takes too long or a newer one replaces it, so
// that a calculation's time and memory are never the program's.
//
//   pellix-calculator [--limit-ms N] [--without-user-data]
//   pellix-calculator --functions     the library's functions, as loaded here
#include <malloc.h>
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "calculator/confinement.h"
#include "calculator/evaluation.h"
#include "core/calculator_interface.h"

using namespace pellix;

namespace {

// Longer than any text the program sends (it sends at most 256 bytes).
constexpr std::size_t kMaxLineBytes = 4096;

void list_functions() {
  for (const auto& f : calculation::function_facts())
    std::printf("%d\t%s\t%s\t%s\t%d\t%d\t%s\n", f.active ? 1 : 0, f.name.c_str(), f.category.c_str(), f.kind.c_str(),
                f.local ? 1 : 0, f.file_argument ? 1 : 0, f.formula.c_str());
}

bool answer(const std::string& line) {
  std::fputs(line.c_str(), stdout);
  std::fputc('\n', stdout);
  return std::fflush(stdout) == 0;
}

} // namespace

int main(int argc, char** argv) {
  int limit_ms = 100;
  bool user_data = true;
  bool functions = false;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (arg == "--limit-ms" && i + 1 < argc)
      limit_ms = std::max(1, std::atoi(argv[++i]));
    else if (arg == "--without-user-data")
      user_data = false;
    else if (arg == "--functions")
      functions = true;
    else {
      std::fprintf(stderr, "usage: %s [--limit-ms N] [--without-user-data] [--functions]\n", argv[0]);
      return 2;
    }
  }
  if (!functions) calculation::exit_with_parent();
  if (!calculation::confine_before_loading()) {
    std::fprintf(stderr, "pellix-calculator: confinement refused\n");
    return 1;
  }
  // Checked before the library opens anything of the user's.
  if (!calculation::user_data_is_sound()) user_data = false;
  if (!calculation::load(user_data)) {
    std::fprintf(stderr, "pellix-calculator: definitions unreadable\n");
    return 1;
  }
  calculation::deactivate_functions_reaching_outside();
  if (functions) {
    list_functions();
    return 0;
  }
  // The library's thread and the time zone, before files close for good.
  calculation::evaluate("1+1", 1000);
  tzset();
  // Reading the definitions' XML left megabytes freed but kept by the
  // allocator; they go back to the system.
  malloc_trim(0);
  if (!calculation::confine_after_loading()) return 1;
  // Evaluating leaves a little time for the answer's way back, within the
  // program's limit.
  const int evaluate_ms = std::max(1, limit_ms * 3 / 4);
  if (!answer(kCalculatorReady)) return 0;
  char* line = nullptr;
  std::size_t capacity = 0;
  for (ssize_t length; (length = getline(&line, &capacity, stdin)) >= 0;) {
    std::string text(line, static_cast<std::size_t>(length));
    if (!text.empty() && text.back() == '\n') text.pop_back();
    std::string result;
    if (text.size() <= kMaxLineBytes) result = calculation::evaluate(text, evaluate_ms).value_or("");
    if (result.find('\n') != std::string::npos) result.clear();
    if (!answer(result)) break;
  }
  std::free(line);
  return 0;
}
