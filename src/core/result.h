// The shared vocabulary of every layer: JSON values, the result of an
// operation that may fail with one plain text, and the answer of a request,
// whose failure carries a stable code beside its text.
#pragma once

#include <expected>
#include <string>

#include <nlohmann/json.hpp>

#include "core/error_codes.h"

namespace pellix {

using Json = nlohmann::ordered_json;

// A failed platform operation: one plain text.
using Error = std::string;
using Status = std::expected<void, Error>;
template <typename T> using Result = std::expected<T, Error>;

inline std::unexpected<Error> fail(Error text) { return std::unexpected<Error>(std::move(text)); }

// A refused request. On the wire: {"code": code_name(code), "message": message}.
struct Failure {
  ErrorCode code = ErrorCode::Internal;
  std::string message;
  bool operator==(const Failure&) const = default;
};

// What a request answers: a JSON value, or why not.
using Answer = std::expected<Json, Failure>;

inline std::unexpected<Failure> fail(ErrorCode code, Error text) {
  return std::unexpected<Failure>(Failure{code, std::move(text)});
}

// The wire form of a failure.
inline Json failure_json(const Failure& failure) {
  return Json{{"code", std::string(code_name(failure.code))}, {"message", failure.message}};
}

} // namespace pellix
