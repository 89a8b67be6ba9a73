// The search field's answer row: what a text comes to, and copying it.
#include <algorithm>

#include "commands/calculator_text.h"
#include "commands/commands.h"
#include "services/text.h"

namespace pellix {

namespace {

// Longer than any expression typed in a search field; the library is not
// handed 10,000 characters to parse.
constexpr std::size_t kMaxExpressionBytes = 256;
// What the bar copies is a result; a text this long is not one.
constexpr std::size_t kMaxCopyBytes = 64 * 1024;

// Text without a digit is never an answer ("firefox", "pi"), and asking
// about it would open the calculator for nothing.
bool may_be_an_answer(const std::string& text) {
  return text.size() <= kMaxExpressionBytes && std::any_of(text.begin(), text.end(), [](char c) {
           return c >= '0' && c <= '9';
         }) && is_valid_utf8(text);
}

} // namespace

void register_calculator_commands(Dispatcher& d, Calculator& calculator, Clipboard& clipboard) {
  // Asynchronous: the first text starts the helper, which loads its
  // definitions. `language` is the page's: it says how "1,5" reads.
  d.add({"calculate", {{"text", ArgType::String}, {"language", ArgType::String}}, {}, [&calculator](const Args& args) -> Answer {
           const std::string& text = args.str("text");
           if (!may_be_an_answer(text)) return Json(nullptr);
           auto reading = calculator_reading(text, args.str("language"));
           if (!reading) return Json(nullptr);
           auto result = calculator.evaluate(*reading);
           if (!result) return Json(nullptr);
           return Json{{"result", *result}};
         }});
  d.add({"copy_text", {{"text", ArgType::String}}, [&clipboard](Context&, const Args& args) -> Answer {
           const std::string& text = args.str("text");
           // The desktop's clipboard ends a text at a NUL: the rest would be lost in silence.
           if (text.size() > kMaxCopyBytes || !is_valid_utf8(text) || text.find('\0') != std::string::npos)
             return fail(ErrorCode::BadArgument, "texte à copier trop long ou illisible");
           if (auto copied = clipboard.set_text(text); !copied) return fail(ErrorCode::WindowSystem, copied.error());
           return Json(nullptr);
         }, {}});
}

} // namespace pellix
