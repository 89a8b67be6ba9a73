/*
 * Turns a request's JSON into typed values by walking the declared specs in order, and builds the
 * error texts for what does not fit. The first missing or mistyped argument ends the decoding, so
 * a caller gets either all declared values or one error.
 */
#include "core/args.h"

namespace pellix {

namespace {

const char* type_name(ArgType type) {
  switch (type) {
  case ArgType::String: return "texte";
  case ArgType::Number: return "nombre";
  case ArgType::Boolean: return "booléen";
  }
  return "?";
}

} // namespace

std::string quoted_name(std::string_view name, std::size_t max_bytes) {
  if (name.size() <= max_bytes) return std::string(name);
  // The name is longer than the limit here, so name[end] is a valid index: the first byte left
  // out. If a two-byte character fills bytes 63 and 64 and the limit is 64, end steps back to 63
  // and the character is dropped whole.
  std::size_t end = max_bytes;
  // Back to the start of a UTF-8 sequence: continuation bytes are 10xxxxxx.
  while (end > 0 && (static_cast<unsigned char>(name[end]) & 0xC0) == 0x80) --end;
  return std::string(name.substr(0, end)) + "…";
}

Error missing_argument(std::string_view request, std::string_view key) {
  return "commande " + std::string(request) + ": argument « " + std::string(key) + " » manquant";
}

Error wrong_argument(std::string_view request, std::string_view key, ArgType expected) {
  return "commande " + std::string(request) + ": argument « " + std::string(key) + " » invalide (" +
         type_name(expected) + " attendu)";
}

Result<Args> decode_args(std::string_view request, const std::vector<ArgSpec>& specs, const Json& args) {
  Args decoded;
  for (const auto& declared : specs) {
    const Json* value = nullptr;
    // Anything but an object counts as having no keys, so it passes when nothing is declared.
    if (args.is_object()) {
      auto it = args.find(declared.key);
      if (it != args.end()) value = &*it;
    }
    if (value == nullptr || value->is_null()) return fail(missing_argument(request, declared.key));
    switch (declared.type) {
    case ArgType::String:
      if (!value->is_string()) return fail(wrong_argument(request, declared.key, declared.type));
      decoded.set(declared.key, value->get<std::string>());
      break;
    case ArgType::Number:
      if (!value->is_number()) return fail(wrong_argument(request, declared.key, declared.type));
      decoded.set(declared.key, value->get<double>());
      break;
    case ArgType::Boolean:
      if (!value->is_boolean()) return fail(wrong_argument(request, declared.key, declared.type));
      decoded.set(declared.key, value->get<bool>());
      break;
    }
  }
  return decoded;
}

} // namespace pellix
