/*
 * Runs read_regular_file with a 64-byte cap over a folder of files, a fifo, a directory and
 * symlinks, and compares each result with a table. There nullopt stands for a refused path, so an
 * empty file must give an empty string instead.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include <sys/stat.h>

#include "core/regular_file.h"
#include "fifo_guard.h"
#include "temp_dir.h"

using namespace pellix;
using namespace pellix::testing;
namespace fs = std::filesystem;

namespace {

TEST(RegularFile, ReadsOnlySmallRegularFilesAndNeverBlocks) {
  TempDir dir;
  dir.write("small", "x=1\n");
  dir.write("empty", "");
  dir.write("at-cap", std::string(64, 'a'));
  dir.write("over-cap", std::string(65, 'a'));
  ASSERT_EQ(::mkfifo((dir.path() / "fifo").c_str(), 0600), 0);
  fs::create_directory(dir.path() / "folder");
  fs::create_symlink(dir.path() / "fifo", dir.path() / "link-to-fifo");
  fs::create_symlink(dir.path() / "small", dir.path() / "link-to-small");
  fs::create_symlink(dir.path() / "nowhere", dir.path() / "dangling");
  struct Case {
    const char* name;
    std::optional<std::string> content;
  };
  // The cap is inclusive: 64 bytes come back whole, while 65 give nullopt and not the first 64.
  // Links count as what they lead to.
  const Case cases[] = {
      {"small", "x=1\n"},
      {"empty", ""},
      {"at-cap", std::string(64, 'a')},
      {"over-cap", std::nullopt},
      {"fifo", std::nullopt},
      {"link-to-fifo", std::nullopt},
      {"folder", std::nullopt},
      {"link-to-small", "x=1\n"},
      {"dangling", std::nullopt},
      {"missing", std::nullopt},
  };
  for (const auto& c : cases) {
    std::string path = (dir.path() / c.name).string();
    auto got = unblocked((dir.path() / "fifo").string(), [&] { return read_regular_file(path, 64); });
    EXPECT_EQ(got, c.content) << c.name;
  }
  // A device without end that reports size 0, so comparing the reported size with the cap would
  // not refuse it.
  EXPECT_EQ(read_regular_file("/dev/zero", 1 << 20), std::nullopt);
}

} // namespace
