// The calculator behind the search field's answer row, as command bodies
// see it, and the line protocol of the helper process that does the
// arithmetic: the program links no calculator library, and starts the
// helper only when a text first needs it.
#pragma once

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

// The helper's file name, looked for beside the executable, then in the
// program's folder of the library directory.
inline constexpr const char* kCalculatorHelperName = "pellix-calculator";

// The helper's first line, once its definitions are loaded. After it, each
// line it reads is one text (no line break in it) and each line it writes
// is that text's answer, empty when there is none.
inline constexpr const char* kCalculatorReady = "ready";

} // namespace pellix
