// The calculator over libqalculate, as the helper process uses it: load the
// definitions once, turn off every function that reaches outside the
// process, then evaluate one text at a time.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace pellix::calculation {

// Whether the library's folder of the user's own data (exchange rates it
// fetched) holds only regular files of a sound size: a FIFO or a device
// there would hold the library's reading for ever.
bool user_data_is_sound();

// Constructs the library and reads its definitions; with `user_data` false
// the library reads none of the user's files. False when the definitions
// cannot be read.
bool load(bool user_data);

// Turns off every function that starts a process, reads or writes a file
// or asks the network (see the rules in evaluation.cpp), and those defined
// through them.
void deactivate_functions_reaching_outside();

// One function as the library lists it, with what the rules look at.
struct FunctionFacts {
  std::string name;
  std::string category;
  std::string kind;     // "builtin", "user" or "dataset"
  bool active = false;
  bool local = false;   // defined by the user's own files
  bool file_argument = false;
  std::string formula;  // a user function's definition
};
std::vector<FunctionFacts> function_facts();

// What `text` comes to, as the answer row shows it; nothing when it is no
// answer or takes longer than `msecs`.
std::optional<std::string> evaluate(const std::string& text, int msecs);

} // namespace pellix::calculation
