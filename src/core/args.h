// Declared arguments and their decoding, shared by every body the dispatcher
// runs, the `window.*` group included: a request carries a JSON object, and a
// body only ever sees the keys it declared, with the types it declared.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/result.h"

namespace pellix {

enum class ArgType { String, Number, Boolean };

struct ArgSpec {
  std::string key;
  ArgType type;
};

// The decoded, declared arguments of one request. Bodies only ask for keys
// they declared, so a lookup never misses.
class Args {
public:
  using Value = std::variant<std::string, double, bool>;

  void set(const std::string& key, Value value) { values_[key] = std::move(value); }
  const std::string& str(const std::string& key) const { return std::get<std::string>(values_.at(key)); }
  double num(const std::string& key) const { return std::get<double>(values_.at(key)); }
  bool flag(const std::string& key) const { return std::get<bool>(values_.at(key)); }

private:
  std::map<std::string, Value> values_;
};

// Every declared key must be present, not null, and of its type; keys not
// declared are ignored. Errors name the request and the key.
Result<Args> decode_args(std::string_view request, const std::vector<ArgSpec>& specs, const Json& args);

// A request name as quoted back in an error: its first `max_bytes` bytes
// (cut between characters) and "…" when it was longer, so that a page
// cannot have a huge name echoed back.
std::string quoted_name(std::string_view name, std::size_t max_bytes = 64);

Error missing_argument(std::string_view request, std::string_view key);
Error wrong_argument(std::string_view request, std::string_view key, ArgType expected);

} // namespace pellix
