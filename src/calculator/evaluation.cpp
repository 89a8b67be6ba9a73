// The calculator over libqalculate: arithmetic, percentages and units, in
// the helper process only (main.cpp), never in the program.
#include "calculator/evaluation.h"

#include <dirent.h>
#include <libqalculate/qalculate.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <regex>
#include <set>
#include <string>
#include <thread>

namespace pellix::calculation {

namespace {

// Digits kept in a bare number (1.4142136) and in a quantity whose figure
// does not end (6.2137 mi): a conversion is a measure, not a proof.
constexpr int kPrecision = 8;
constexpr int kQuantityPrecision = 5;

struct Request {
  std::string expression;
  int base = BASE_DECIMAL;
  // "to dec", "to hex": a figure written otherwise, which is an answer even
  // when it is the same number.
  bool base_asked = false;
};

std::string trimmed(const std::string& text) {
  auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

// What the library reads differently from what people type in a search
// field: "15% of 80" (the library takes "%" before a space for a modulo),
// "3 feet in cm" ("in" is an inch to it), "0x1f to dec" (a base is a way of
// printing, not a unit).
Request rewrite(const std::string& text) {
  static const std::regex base_suffix(R"(^(.*\S)\s+(?:to|in|en|->|→)\s+(dec|decimal|hex|hexadecimal|bin|binary|oct|octal)$)",
                                      std::regex::icase);
  static const std::regex percent_of(R"(^([0-9]+(?:\.[0-9]+)?)\s*%\s+(?:of|de|von)\s+(.+)$)", std::regex::icase);
  static const std::regex in_unit(R"(^(.*\S)\s+(?:in|en)\s+(\S+)$)");
  Request request{trimmed(text)};
  std::smatch m;
  if (std::regex_match(request.expression, m, base_suffix)) {
    char kind = static_cast<char>(std::tolower(static_cast<unsigned char>(m[2].str()[0])));
    request.base = kind == 'h' ? BASE_HEXADECIMAL : kind == 'b' ? BASE_BINARY : kind == 'o' ? BASE_OCTAL : BASE_DECIMAL;
    request.expression = m[1].str();
    request.base_asked = true;
  }
  if (std::regex_match(request.expression, m, percent_of))
    request.expression = "(" + m[1].str() + "/100)*(" + m[2].str() + ")";
  else if (std::regex_match(request.expression, m, in_unit))
    request.expression = m[1].str() + " to " + m[2].str();
  return request;
}

// Figures beyond 10^±1000 mean nothing in a search field, and printing
// one with a huge exponent takes the library seconds that no time limit
// interrupts.
bool printable_size(const Number& n) {
  static const Number largest(1, 1, 1000);
  static const Number smallest(1, 1, -1000);
  Number size(n);
  if (!size.abs()) return false;
  return !size.isGreaterThan(largest) && (size.isZero() || !size.isLessThan(smallest));
}

// A number, a unit, or products and powers of them: what a row can show.
// Unknown names, functions left unevaluated, sums, comparisons, vectors,
// dates and infinities are not an answer.
bool plain_quantity(const MathStructure& m) {
  switch (m.type()) {
  case STRUCT_NUMBER:
    return !m.number().isInfinite() && !m.number().isUndefined() && printable_size(m.number());
  case STRUCT_UNIT:
    return true;
  case STRUCT_POWER:
    return m[0].isUnit() && m[1].isNumber();
  case STRUCT_MULTIPLICATION:
    for (size_t i = 0; i < m.size(); ++i)
      if (!plain_quantity(m[i])) return false;
    return true;
  default:
    return false;
  }
}

std::string without_spaces(const std::string& text) {
  std::string out;
  for (char c : text)
    if (c != ' ') out += c;
  return out;
}

// Digits of the figure printed, however it is written (signs, exponent and
// units aside).
int significant_digits(const std::string& printed) {
  int digits = 0;
  bool leading = true;
  for (char c : printed) {
    if (c == 'e' || c == 'E' || c == ' ') break;
    if (c < '0' || c > '9') continue;
    if (leading && c == '0') continue;
    leading = false;
    ++digits;
  }
  return digits;
}

std::string replace_all(std::string text, const std::string& from, const std::string& to) {
  for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

EvaluationOptions evaluation_options() {
  EvaluationOptions eo;
  eo.approximation = APPROXIMATION_TRY_EXACT;
  eo.structuring = STRUCTURING_SIMPLIFY;
  // "10 km to mi" is 6.2137 mi, not miles, yards and feet.
  eo.mixed_units_conversion = MIXED_UNITS_CONVERSION_NONE;
  // "ab 12" and "3 apples" are words, not a prefix on a unit times a number.
  eo.parse_options.limit_implicit_multiplication = true;
  eo.parse_options.angle_unit = ANGLE_UNIT_RADIANS;
  return eo;
}

PrintOptions print_options(int base) {
  PrintOptions po;
  po.base = base;
  // Degrees as "°F", currencies as "€".
  po.use_unicode_signs = true;
  po.number_fraction_format = FRACTION_DECIMAL;
  po.lower_case_e = true;
  po.indicate_infinite_series = false;
  po.interval_display = INTERVAL_DISPLAY_SIGNIFICANT_DIGITS;
  return po;
}

// Runs while the library calculates on its own thread; false once it was
// stopped for running out of time.
bool wait_for_library(std::chrono::steady_clock::time_point deadline) {
  while (CALCULATOR->busy()) {
    if (std::chrono::steady_clock::now() >= deadline) {
      CALCULATOR->abort();
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

bool any_problem_message() {
  bool problem = false;
  for (auto* message = CALCULATOR->message(); message; message = CALCULATOR->nextMessage())
    if (message->type() == MESSAGE_ERROR || message->type() == MESSAGE_WARNING) problem = true;
  return problem;
}

std::string print(const MathStructure& m, int base, int precision, int msecs) {
  CALCULATOR->setPrecision(precision);
  std::string out = CALCULATOR->print(m, msecs, print_options(base));
  CALCULATOR->setPrecision(kPrecision);
  return out;
}

// The user's data files are small (exchange rates).
constexpr off_t kMaxUserDataBytes = 16 << 20;

bool has_file_argument(MathFunction* f) {
  for (size_t i = 1; i <= f->lastArgumentDefinitionIndex(); ++i) {
    Argument* argument = f->getArgumentDefinition(i);
    if (argument && argument->type() == ARGUMENT_TYPE_FILE) return true;
  }
  return false;
}

// What the library tells of a function that says it acts outside the
// numbers: its data sets read their files on first use; a file argument
// is read or written (load, export); the library files under "Utilities"
// (its subcategories are mathematics: intervals) what acts on the program
// rather than on numbers: a shell command, a plot, saving definitions, the
// stack, messages, texts. The user's own definitions are no part of the bar. The process's filter (confinement.cpp) refuses
// all of it anyway: this keeps the library from trying.
bool reaches_outside(MathFunction* f) {
  return f->subtype() == SUBTYPE_DATA_SET || has_file_argument(f) || f->category() == "Utilities" ||
         f->isLocal();
}

// The names a user function's definition calls: "qFormat" calls warning().
std::set<std::string> called_names(const std::string& formula) {
  static const std::regex call(R"(([A-Za-z_][A-Za-z0-9_]*)\s*\()");
  std::set<std::string> names;
  for (std::sregex_iterator it(formula.begin(), formula.end(), call), end; it != end; ++it)
    names.insert((*it)[1].str());
  return names;
}

bool calls_an_inactive_function(MathFunction* f) {
  if (f->subtype() != SUBTYPE_USER_FUNCTION) return false;
  for (const auto& name : called_names(static_cast<UserFunction*>(f)->formula())) {
    MathFunction* called = CALCULATOR->getFunction(name);
    if (called && !called->isActive()) return true;
  }
  return false;
}

} // namespace

bool user_data_is_sound() {
  const std::string folder = getLocalDataDir();
  struct stat info {};
  if (stat(folder.c_str(), &info) != 0) return errno == ENOENT;
  if (!S_ISDIR(info.st_mode)) return false;
  DIR* dir = opendir(folder.c_str());
  if (!dir) return false;
  bool sound = true;
  while (dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    if (fstatat(dirfd(dir), entry->d_name, &info, 0) != 0 || !S_ISREG(info.st_mode) || info.st_size > kMaxUserDataBytes) {
      sound = false;
      break;
    }
  }
  closedir(dir);
  return sound;
}

bool load(bool user_data) {
  if (!user_data) {
    // A path under a character device: nothing is ever found there.
    for (const char* name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"}) setenv(name, "/dev/null", 1);
  }
  // The locale's decimal comma aside: the program rewrites decimal commas
  // before a text comes here.
  new Calculator(true);
  // Currencies from the rates on disk only; nothing here ever fetches them,
  // and their age is nobody's warning in a search field.
  CALCULATOR->setExchangeRatesWarningEnabled(false);
  CALCULATOR->loadExchangeRates();
  if (!CALCULATOR->loadGlobalDefinitions()) return false;
  CALCULATOR->setPrecision(kPrecision);
  return true;
}

void deactivate_functions_reaching_outside() {
  for (MathFunction* f : CALCULATOR->functions)
    if (f->isActive() && reaches_outside(f)) f->setActive(false);
  // Until no user function calls one that is off.
  for (bool changed = true; changed;) {
    changed = false;
    for (MathFunction* f : CALCULATOR->functions)
      if (f->isActive() && calls_an_inactive_function(f)) {
        f->setActive(false);
        changed = true;
      }
  }
}

std::vector<FunctionFacts> function_facts() {
  std::vector<FunctionFacts> facts;
  for (MathFunction* f : CALCULATOR->functions) {
    FunctionFacts fact;
    fact.name = f->referenceName();
    fact.category = f->category();
    fact.kind = f->subtype() == SUBTYPE_DATA_SET ? "dataset" : f->subtype() == SUBTYPE_USER_FUNCTION ? "user" : "builtin";
    fact.active = f->isActive();
    fact.local = f->isLocal();
    fact.file_argument = has_file_argument(f);
    if (f->subtype() == SUBTYPE_USER_FUNCTION) fact.formula = static_cast<UserFunction*>(f)->formula();
    facts.push_back(std::move(fact));
  }
  return facts;
}

std::optional<std::string> evaluate(const std::string& text, int msecs) {
  if (!CALCULATOR) return std::nullopt;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(msecs);
  const Request request = rewrite(text);
  if (request.expression.empty()) return std::nullopt;
  const EvaluationOptions eo = evaluation_options();
  CALCULATOR->clearMessages();
  MathStructure result, parsed;
  // Started on the library's own thread, so that this one can stop it.
  if (!CALCULATOR->calculate(&result, CALCULATOR->unlocalizeExpression(request.expression, eo.parse_options), 0, eo,
                             &parsed))
    return std::nullopt;
  if (!wait_for_library(deadline)) return std::nullopt;
  if (any_problem_message() || CALCULATOR->aborted()) return std::nullopt;
  if (parsed.containsType(STRUCT_COMPARISON) || !plain_quantity(result)) return std::nullopt;
  const bool has_units = result.containsType(STRUCT_UNIT) > 0;
  // A quantity starts with its figure: "ab 12" is no attobarn.
  const std::string input = trimmed(text);
  if (has_units && std::isalpha(static_cast<unsigned char>(input.front()))) return std::nullopt;

  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
  const int print_msecs = std::max(10, static_cast<int>(left.count()));
  std::string shown = print(result, request.base, kPrecision, print_msecs);
  if (has_units && significant_digits(shown) >= kPrecision)
    shown = print(result, request.base, kQuantityPrecision, print_msecs);
  if (CALCULATOR->aborted() || shown.empty()) return std::nullopt;
  // Copied as often as read: a plain minus and a plain slash.
  shown = replace_all(replace_all(shown, "−", "-"), "∕", "/");
  // The text itself, however written, is no answer ("2", "2.0"), and neither
  // is a conversion that changed nothing ("10 km to kg" is "10 km").
  if (without_spaces(shown) == without_spaces(input)) return std::nullopt;
  if (!request.base_asked) {
    const std::string as_parsed = print(parsed, request.base, kPrecision, print_msecs);
    if (without_spaces(shown) == without_spaces(replace_all(replace_all(as_parsed, "−", "-"), "∕", "/"))) return std::nullopt;
  }
  return shown;
}

} // namespace pellix::calculation
