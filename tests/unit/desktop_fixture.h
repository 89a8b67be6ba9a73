// The installed applications that every unit test of this process sees: the
// tree tests/unit/fixtures/desktop as XDG data and config folders, its bin/
// first on PATH. GIO reads these variables once per process, so they are
// set before any test runs and never changed.
#pragma once

#include <filesystem>
#include <string>

#include "fixture_dir.h"

namespace pellix::testing {

inline const std::filesystem::path kDesktopFixture = kFixtureDir / "desktop";

inline std::string fixture_home() { return (kDesktopFixture / "home").string(); }

} // namespace pellix::testing
