// The calculator behind the search field's answer row, as command bodies
// see it, and the plain C entry points of the loadable module that does the
// arithmetic: the program links no calculator library, and opens the module
// only when a text first needs it.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace pellix {

class Calculator {
public:
  virtual ~Calculator() = default;
  // What `text` comes to, as the row shows it after "= " ("8", "6.2137 mi");
  // nothing when the text is no answer (it evaluates to nothing, to itself,
  // or not within the time limit). Called off the main thread, from any
  // number of threads at once: a call may give nothing as soon as a newer
  // one has started, whose text replaces its own.
  virtual std::optional<std::string> evaluate(const std::string& text) = 0;
};

// The module's file name without its suffix, looked for beside the
// executable, then in the program's folder of the library directory.
inline constexpr const char* kCalculatorModuleName = "pellix-calculator";

extern "C" {
// Loads the definitions (units, functions, exchange rates already on disk);
// 1 when the module can calculate. Called once, before any other entry.
using CalculatorInitFn = int (*)();
// Evaluates `text` within `msecs` milliseconds, asking `stop(stop_data)`
// while it runs and giving up when it answers non-zero. Writes the answer,
// NUL-terminated, to `out` and returns 1; returns 0 when there is none or it
// does not fit. One call at a time.
using CalculatorEvaluateFn = int (*)(const char* text, int msecs, int (*stop)(void*), void* stop_data, char* out,
                                     std::size_t out_size);
}
inline constexpr const char* kCalculatorInitSymbol = "pellix_calculator_init";
inline constexpr const char* kCalculatorEvaluateSymbol = "pellix_calculator_evaluate";

} // namespace pellix
