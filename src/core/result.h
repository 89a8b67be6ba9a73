// The shared vocabulary of every layer: JSON values and the result of an
// operation that may fail with one plain text.
#pragma once

#include <expected>
#include <string>

#include <nlohmann/json.hpp>

namespace pellix {

using Json = nlohmann::ordered_json;

// A failed platform operation or a refused command: one plain text.
using Error = std::string;
using Status = std::expected<void, Error>;
template <typename T> using Result = std::expected<T, Error>;

inline std::unexpected<Error> fail(Error text) { return std::unexpected<Error>(std::move(text)); }

} // namespace pellix
