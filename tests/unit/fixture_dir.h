// The unit tests' fixture folder, as the build names it: a path made from
// __FILE__ is relative when a compiler cache rewrites paths.
#pragma once

#include <filesystem>

inline const std::filesystem::path kFixtureDir{PELLIX_UNIT_FIXTURES};
