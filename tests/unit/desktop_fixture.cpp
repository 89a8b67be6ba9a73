/*
 * Points the XDG folders, HOME and PATH of the test process at the fixture tree, through a
 * GoogleTest environment registered while statics are initialised.
 */
#include "desktop_fixture.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace pellix::testing {

namespace {

class DesktopFixtureEnvironment : public ::testing::Environment {
public:
  void SetUp() override {
    auto at = [](const char* sub) { return (kDesktopFixture / sub).string(); };
    ::setenv("XDG_DATA_DIRS", at("system").c_str(), 1);
    ::setenv("XDG_DATA_HOME", at("user").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", at("config").c_str(), 1);
    ::setenv("XDG_CONFIG_DIRS", at("config-dirs").c_str(), 1);
    ::setenv("HOME", fixture_home().c_str(), 1);
    ::setenv("XDG_CURRENT_DESKTOP", "XFCE", 1);
    std::string path = at("bin") + ":" + (std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin");
    ::setenv("PATH", path.c_str(), 1);
  }
};

// GoogleTest owns the registered environment and deletes it, so nothing here may do so.
[[maybe_unused]] auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new DesktopFixtureEnvironment);

} // namespace

} // namespace pellix::testing
