// Every seed of tests/fuzz/corpus, once, through its fuzz target, built
// into the unit tests under the same sanitizers: a seed that once showed a
// fault keeps guarding against it without a build of its own. Fuzzing
// itself, which finds new seeds, is `make fuzz` (clang and libFuzzer).
//
// Each target's entry point is renamed at compile time from
// LLVMFuzzerTestOneInput to pellix_fuzz_<target> (see CMakeLists.txt),
// and fuzz_targets.inc lists the targets.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#define PELLIX_FUZZ_TARGET(name) extern "C" int pellix_fuzz_##name(const std::uint8_t* data, std::size_t size);
#include "fuzz_targets.inc"
#undef PELLIX_FUZZ_TARGET

namespace {

namespace fs = std::filesystem;
using Target = int (*)(const std::uint8_t*, std::size_t);

const std::map<std::string, Target>& targets() {
  static const std::map<std::string, Target> all = {
#define PELLIX_FUZZ_TARGET(name) {#name, pellix_fuzz_##name},
#include "fuzz_targets.inc"
#undef PELLIX_FUZZ_TARGET
  };
  return all;
}

const fs::path kCorpus = PELLIX_FUZZ_CORPUS;

struct Seed {
  std::string target;
  fs::path file;
};

// Named for gtest's output, so that a seed that aborts the run is the last
// one its RUN line names.
std::string seed_name(const ::testing::TestParamInfo<Seed>& info) {
  std::string name = info.param.target + "_" + info.param.file.filename().string();
  std::replace_if(name.begin(), name.end(), [](unsigned char c) { return !std::isalnum(c); }, '_');
  return name;
}

std::vector<Seed> all_seeds() {
  std::vector<Seed> seeds;
  std::error_code error;
  for (const auto& folder : fs::directory_iterator(kCorpus, error)) {
    if (!folder.is_directory()) continue;
    for (const auto& file : fs::directory_iterator(folder.path()))
      if (file.is_regular_file()) seeds.push_back({folder.path().filename().string(), file.path()});
  }
  std::sort(seeds.begin(), seeds.end(), [](const Seed& a, const Seed& b) { return a.file < b.file; });
  return seeds;
}

class FuzzSeed : public ::testing::TestWithParam<Seed> {};

TEST_P(FuzzSeed, RunsThroughItsTargetCleanly) {
  const Seed& seed = GetParam();
  auto target = targets().find(seed.target);
  ASSERT_NE(target, targets().end()) << "a corpus folder without a fuzz target: " << seed.target;
  std::ifstream in(seed.file, std::ios::binary);
  ASSERT_TRUE(in) << seed.file;
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // A heap copy of exactly the seed's size, as libFuzzer hands it: a read
  // one byte past the end is AddressSanitizer's to report.
  std::unique_ptr<std::uint8_t[]> data(new std::uint8_t[bytes.size()]);
  std::copy(bytes.begin(), bytes.end(), data.get());
  // A target stops the run with abort() on a broken property; the
  // sanitizers stop it on a memory or undefined-behaviour fault.
  EXPECT_EQ(target->second(data.get(), bytes.size()), 0);
}

INSTANTIATE_TEST_SUITE_P(Corpus, FuzzSeed, ::testing::ValuesIn(all_seeds()), seed_name);

TEST(FuzzCorpus, EveryTargetHasSeedsAndEveryFolderATarget) {
  std::map<std::string, int> counts;
  for (const auto& seed : all_seeds()) ++counts[seed.target];
  for (const auto& [name, _] : targets()) EXPECT_GT(counts[name], 0) << "no seed for the fuzz target " << name;
  for (const auto& [name, _] : counts) EXPECT_TRUE(targets().contains(name)) << "no fuzz target for " << name;
}

} // namespace
