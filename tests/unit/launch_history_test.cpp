/*
 * Exercises the launch record through real files in a temporary folder and a clock the tests move
 * by hand. Most tests record launches through one LaunchHistory, then either parse the file with
 * on_disk or build a second history on the same path, which shows what a new run would see.
 * Between launches the file is damaged, edited, replaced or deleted, because a launch must build
 * on what is on disk and not on old memory. The remaining tests cover the fading weights, the
 * parser, two threads recording at once and forgetting.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <latch>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

#include "services/launch_history.h"
#include "temp_dir.h"

using namespace pellix;
using namespace pellix::testing;

namespace {

namespace fs = std::filesystem;

constexpr std::int64_t kNow = 1'800'000'000;
constexpr std::int64_t kDay = 86400;

// A history in `dir`, its clock at `now` (which the test may move).
struct Clocked {
  explicit Clocked(const TempDir& dir) : path((dir.path() / "state" / kLaunchFile).string()) {}
  // The history's clock reads now through this object, so the Clocked must outlive the histories
  // it makes, and moving now changes the time for those already made. The state folder is not
  // created here; record has to make it when it is missing.
  LaunchHistory make() { return LaunchHistory(path, [this] { return now; }); }
  std::string path;
  std::int64_t now = kNow;
};

// A file that cannot be opened reads as empty text.
std::string read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The IDs and counts of the file on disk, sorted; nothing when it is not sound.
std::vector<std::pair<std::string, std::int64_t>> on_disk(const std::string& path) {
  std::vector<std::pair<std::string, std::int64_t>> out;
  if (auto records = parse_launches(read(path)))
    for (const auto& r : *records) out.emplace_back(r.id, r.count);
  // Sorting makes comparisons independent of the order in which the file lists its records.
  std::sort(out.begin(), out.end());
  return out;
}

} // namespace

TEST(LaunchHistory, AnyUnsoundFileIsNoUsageAndTheNextLaunchWritesASoundOne) {
  struct Case {
    const char* what;
    std::function<void(const std::string& path)> make;
  };
  // Two launches, one a day old and one at kNow, that would give a visible weight if a case
  // wrongly read them.
  const std::string sound = format_launches({{"old.desktop", 2, {kNow - kDay, kNow}}});
  const Case cases[] = {
      {"missing", [](const std::string&) {}},
      {"empty", [](const std::string& p) { std::ofstream(p) << ""; }},
      {"corrupt", [](const std::string& p) { std::ofstream(p) << "{\"version\":1,\"launches\":[{\"id\":"; }},
      {"another version", [](const std::string& p) { std::ofstream(p) << "{\"version\":2,\"launches\":[]}"; }},
      {"not an object", [](const std::string& p) { std::ofstream(p) << "[1,2,3]"; }},
      {"deep", [](const std::string& p) { std::ofstream(p) << std::string(100000, '[') << std::string(100000, ']'); }},
      {"huge", [&](const std::string& p) {
         // The last two characters, the closing brace and the newline, are cut off and put back
         // after the spaces. The text stays valid JSON, so its size is the one reason to turn it
         // down.
         std::ofstream out(p);
         out << sound.substr(0, sound.size() - 2) << std::string(kMaxLaunchFileBytes, ' ') << "}\n";
       }},
      {"a symlink to a sound file", [&](const std::string& p) {
         // The target would parse well, so an empty history shows that the link itself was not
         // followed.
         std::ofstream(p + ".target") << sound;
         ASSERT_EQ(::symlink((p + ".target").c_str(), p.c_str()), 0);
       }},
      {"a FIFO", [](const std::string& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }},
      {"an empty folder", [](const std::string& p) { fs::create_directory(p); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    Clocked clock(dir);
    // The cases write at the path themselves, before record has had a chance to create the folder.
    fs::create_directories(fs::path(clock.path).parent_path());
    c.make(clock.path);
    auto history = clock.make();
    EXPECT_TRUE(history.weights()->empty()) << "no usage";
    ASSERT_TRUE(history.record("new.desktop"));
    // symlink_status looks at the name itself; a plain status would follow a link and accept its
    // target.
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(clock.path))) << "a file of its own, the link replaced";
    auto written = parse_launches(read(clock.path));
    ASSERT_TRUE(written);
    ASSERT_EQ(written->size(), 1u);
    EXPECT_EQ((*written)[0].id, "new.desktop");
    // A second history on the same path has no memory of the first, so this record can come only
    // from the file.
    EXPECT_EQ(clock.make().records().size(), 1u) << "and a new run reads it";
  }
  // The link's target was never written through.
  TempDir dir;
  Clocked clock(dir);
  fs::create_directories(fs::path(clock.path).parent_path());
  std::ofstream(clock.path + ".target") << sound;
  ASSERT_EQ(::symlink((clock.path + ".target").c_str(), clock.path.c_str()), 0);
  ASSERT_TRUE(clock.make().record("new.desktop"));
  // The bytes are compared, not the parsed records, so even an equivalent rewrite of the target
  // would show.
  EXPECT_EQ(read(clock.path + ".target"), sound);
}

TEST(LaunchHistory, AFolderWithContentIsLeftAloneAndSearchGoesOn) {
  TempDir dir;
  Clocked clock(dir);
  // The folder has the record file's own name and an entry inside, so it cannot give way as the
  // empty one does in the test above.
  fs::create_directories(fs::path(clock.path) / "someone's");
  auto history = clock.make();
  EXPECT_TRUE(history.weights()->empty());
  EXPECT_FALSE(history.record("new.desktop")) << "the rename onto a full folder fails";
  EXPECT_TRUE(fs::exists(fs::path(clock.path) / "someone's"));
  // The failed write is reported to the caller but does not undo the count held in memory.
  EXPECT_EQ(history.weights()->count("new.desktop"), 1u) << "the launch still counts in this run";
}

TEST(LaunchHistory, RecordsCountAndRecentTimesAndReadsThemBack) {
  TempDir dir;
  Clocked clock(dir);
  {
    // The inner block ends this history before the file is read back by another.
    auto history = clock.make();
    for (int i = 0; i < 3; ++i) {
      ASSERT_TRUE(history.record("a.desktop"));
      clock.now += 60;
    }
    ASSERT_TRUE(history.record("b.desktop"));
  }
  auto records = clock.make().records();
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].id, "a.desktop");
  EXPECT_EQ(records[0].count, 3);
  // The times run from oldest to newest and are spaced by the 60 seconds added after each launch.
  EXPECT_EQ(records[0].recent, (std::vector<std::int64_t>{kNow, kNow + 60, kNow + 120}));
  EXPECT_EQ(records[1].count, 1);
}

TEST(LaunchHistory, TenThousandLaunchesOfOneProgramStayBounded) {
  TempDir dir;
  Clocked clock(dir);
  auto history = clock.make();
  for (int i = 0; i < 10000; ++i) {
    ASSERT_TRUE(history.record("busy.desktop"));
    clock.now += 7;
  }
  auto records = clock.make().records();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].count, 10000);
  // The count keeps rising to 10000 while the list of times stops at kRecentLaunches, which is
  // what keeps the file short.
  EXPECT_EQ(records[0].recent.size(), kRecentLaunches);
  EXPECT_LT(fs::file_size(clock.path), 1000u);
}

TEST(LaunchHistory, TheOldestAndTheUninstalledDropOut) {
  TempDir dir;
  Clocked clock(dir);
  auto history = clock.make();
  // Five launches more than the limit, one second apart so that their ages differ.
  for (std::size_t i = 0; i < kMaxLaunchRecords + 5; ++i) {
    ASSERT_TRUE(history.record("app" + std::to_string(i) + ".desktop"));
    clock.now += 1;
  }
  auto records = history.records();
  ASSERT_EQ(records.size(), kMaxLaunchRecords);
  for (const auto& r : records) EXPECT_NE(r.id, "app0.desktop") << "the launch longest ago goes first";
  // A launch with a view of what is installed drops what is not.
  ASSERT_TRUE(history.record("app7.desktop", [](std::string_view id) { return id == "app9.desktop"; }));
  std::vector<std::string> left;
  for (const auto& r : clock.make().records()) left.push_back(r.id);
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"app7.desktop", "app9.desktop"}));
}

TEST(LaunchHistory, WeightsFadeWithAgeAndSurviveClocksSetAnywhere) {
  struct Case {
    const char* what;
    LaunchRecord record;
    double expected;
  };
  // The weight halves every 14 days, so 28 days leave 0.25 of a launch. Where more launches were
  // counted than times kept, the count still gives the scale: 20 launches with two times at kNow
  // weigh 20. After five years, about 130 halvings, even 50 launches fall within the tolerance of
  // zero.
  const Case cases[] = {
      {"just now", {"a.desktop", 1, {kNow}}, 1.0},
      {"two weeks ago", {"a.desktop", 1, {kNow - 14 * kDay}}, 0.5},
      {"four weeks ago", {"a.desktop", 1, {kNow - 28 * kDay}}, 0.25},
      {"a sample of more launches", {"a.desktop", 20, {kNow, kNow}}, 20.0},
      {"in the future: counts as now", {"a.desktop", 1, {kNow + 3 * 365 * kDay}}, 1.0},
      {"years ago: next to nothing", {"a.desktop", 50, {kNow - 5 * 365 * kDay}}, 0.0},
  };
  for (const auto& c : cases) EXPECT_NEAR(launch_weight(c.record, kNow), c.expected, 1e-3) << c.what;

  // The clock set back by years: what was recorded counts as now, and a new
  // launch keeps the times in order.
  TempDir dir;
  Clocked clock(dir);
  // The launch is stored with a time five years ahead, then the clock returns to kNow before the
  // file is read.
  clock.now = kNow + 5 * 365 * kDay;
  ASSERT_TRUE(clock.make().record("a.desktop"));
  clock.now = kNow;
  auto history = clock.make();
  EXPECT_NEAR(history.weights()->at("a.desktop"), 1.0, 1e-9);
  ASSERT_TRUE(history.record("a.desktop"));
  // The stored future time is brought down to the present when the new launch is added. Left as it
  // was, it would stand before a smaller number and break the order.
  EXPECT_EQ(history.records()[0].recent, (std::vector<std::int64_t>{kNow, kNow}));
  // Set forward by years: the usage fades to nothing, nothing breaks.
  clock.now = kNow + 10 * 365 * kDay;
  // Ten years are about 260 halvings, far below the bound even for two launches.
  EXPECT_LT(history.weights()->at("a.desktop"), 1e-6);
}

TEST(LaunchHistory, BadRecordsAreLeftOutOneByOne) {
  // Only two of the seven entries survive. A path-like ID, a numeric ID, an empty list of times
  // and a bare string each cost just their own entry, and the second good.desktop is dropped
  // because the first one with an ID wins.
  auto records = parse_launches(R"({"version":1,"launches":[
      {"id":"good.desktop","count":3,"recent":[5,4,"x",-1]},
      {"id":"../escape.desktop","count":1,"recent":[1]},
      {"id":"no-times.desktop","count":1,"recent":[]},
      {"id":"low-count.desktop","count":-5,"recent":[1,2]},
      {"id":7,"count":1,"recent":[1]},
      "text",
      {"id":"good.desktop","count":9,"recent":[9]}
  ]})");
  ASSERT_TRUE(records);
  ASSERT_EQ(records->size(), 2u);
  EXPECT_EQ((*records)[0].id, "good.desktop");
  EXPECT_EQ((*records)[0].recent, (std::vector<std::int64_t>{4, 5})) << "sorted, the bad times left out";
  EXPECT_EQ((*records)[1].id, "low-count.desktop");
  // The count of -5 is raised to 2, the number of valid times in its list.
  EXPECT_EQ((*records)[1].count, 2) << "never fewer than the times it holds";
}

TEST(LaunchHistory, InMemoryOnlyWithoutAPath) {
  LaunchHistory history("", [] { return kNow; });
  ASSERT_TRUE(history.record("a.desktop"));
  EXPECT_NEAR(history.weights()->at("a.desktop"), 1.0, 1e-9);
}

TEST(LaunchHistory, TwoLaunchesAtOnceBothReachTheFile) {
  // Two programs started together record on two pool threads: the file
  // written last must be the one that holds both.
  constexpr int kRounds = 100;
  // Losses are added up over the rounds, since a race may show in only a few of them and the total
  // tells how often.
  int lost = 0;
  for (int round = 0; round < kRounds; ++round) {
    TempDir dir;
    Clocked clock(dir);
    auto history = clock.make();
    // Both threads wait here for each other, which makes their calls to record overlap as closely
    // as possible.
    std::latch start(2);
    auto launch = [&](const char* id) {
      start.arrive_and_wait();
      EXPECT_TRUE(history.record(id));
    };
    std::thread a(launch, "a.desktop");
    std::thread b(launch, "b.desktop");
    a.join();
    b.join();
    // decltype only names the vector type and does not call on_disk. Both launches must be present
    // with a count of 1, whichever thread wrote last.
    if (on_disk(clock.path) != decltype(on_disk(""))({{"a.desktop", 1}, {"b.desktop", 1}})) ++lost;
  }
  EXPECT_EQ(lost, 0) << "rounds out of " << kRounds << " whose file lost a launch";
}

TEST(LaunchHistory, AFileDeletedByTheUserTakesItsCountsAlong) {
  TempDir dir;
  Clocked clock(dir);
  auto history = clock.make();
  ASSERT_TRUE(history.record("a.desktop"));
  ASSERT_TRUE(history.record("b.desktop"));
  ASSERT_TRUE(fs::remove(clock.path));
  // The ranking follows within its minute, before any launch.
  clock.now += 60;
  // No launch happened since the deletion, so the weights have to notice the missing file
  // themselves once the minute is over.
  EXPECT_TRUE(history.weights()->empty());
  ASSERT_TRUE(history.record("c.desktop"));
  // Writing the remembered records plus the new one would bring a.desktop and b.desktop back.
  EXPECT_EQ(on_disk(clock.path), (decltype(on_disk("")){{"c.desktop", 1}})) << "the old counts came back from memory";
  EXPECT_EQ(history.weights()->size(), 1u);
}

TEST(LaunchHistory, AnOutsideEditIsKeptAndTheNextLaunchAddedToIt) {
  TempDir dir;
  Clocked clock(dir);
  auto history = clock.make();
  ASSERT_TRUE(history.record("a.desktop"));
  ASSERT_TRUE(history.record("gone.desktop"));
  // Edited in place, the way an editor without a temporary file saves it.
  std::ofstream(clock.path, std::ios::trunc)
      << format_launches({{"a.desktop", 7, {kNow - kDay, kNow}}, {"edited.desktop", 4, {kNow - 2 * kDay}}});
  // Ten seconds is less than the minute the weights may lag, so record has to look at the file
  // itself.
  clock.now += 10;
  ASSERT_TRUE(history.record("a.desktop"));
  // The edited 7 becomes 8, the added program stays, and gone.desktop, which the edit left out,
  // does not return.
  EXPECT_EQ(on_disk(clock.path), (decltype(on_disk("")){{"a.desktop", 8}, {"edited.desktop", 4}}));
  // Replaced whole by another program (a new file under the same name).
  const std::string next = clock.path + ".new";
  std::ofstream(next) << format_launches({{"other.desktop", 2, {kNow}}});
  // The rename puts a different file under the name in one step, so a history that kept to the
  // earlier file would miss it.
  ASSERT_EQ(::rename(next.c_str(), clock.path.c_str()), 0);
  ASSERT_TRUE(history.record("b.desktop"));
  EXPECT_EQ(on_disk(clock.path), (decltype(on_disk("")){{"b.desktop", 1}, {"other.desktop", 2}}));
}

// Forgetting has two halves that can end differently: memory is emptied in all the cases, while
// the path is cleared unless it holds a folder with content.
TEST(LaunchHistory, ForgetEmptiesMemoryAndFile) {
  struct Case {
    const char* what;
    std::function<void(const std::string& path)> make;  // what the path holds before forgetting
    bool removed;                                       // whether nothing is left at the path
  };
  const Case cases[] = {
      {"the record the bar wrote", [](const std::string&) {}, true},
      {"no file at all", [](const std::string& p) { fs::remove(p); }, true},
      {"a file someone wrote", [](const std::string& p) { std::ofstream(p) << format_launches({{"x.desktop", 3, {kNow}}}); }, true},
      {"a link, whose target stays", [](const std::string& p) {
         // The recorded file has to go first, because a link cannot be created over an existing
         // name.
         fs::remove(p);
         std::ofstream(p + ".target") << "kept";
         fs::create_symlink(p + ".target", p);
       }, true},
      {"someone's folder", [](const std::string& p) {
         fs::remove(p);
         fs::create_directories(fs::path(p) / "theirs");
       }, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    Clocked clock(dir);
    auto history = clock.make();
    ASSERT_TRUE(history.record("a.desktop"));
    ASSERT_TRUE(history.record("b.desktop"));
    ASSERT_EQ(history.weights()->size(), 2u);
    c.make(clock.path);
    // With the file already gone there is nothing to remove, and that counts as success too.
    auto forgotten = history.forget();
    EXPECT_EQ(static_cast<bool>(forgotten), c.removed);
    EXPECT_TRUE(history.weights()->empty());
    EXPECT_TRUE(history.records().empty());
    // This looks at the name without following it, so a link left behind would be noticed even if
    // its target had vanished.
    EXPECT_EQ(fs::exists(fs::symlink_status(clock.path)), !c.removed);
    EXPECT_TRUE(clock.make().records().empty()) << "a new run reads nothing back";
    if (fs::exists(clock.path + ".target")) EXPECT_EQ(read(clock.path + ".target"), "kept");
    // With the folder still in the way a later launch could not be saved, so the rest applies only
    // to cleared paths.
    if (!c.removed) continue;
    ASSERT_TRUE(history.record("c.desktop"));
    EXPECT_EQ(on_disk(clock.path), (decltype(on_disk("")){{"c.desktop", 1}})) << "only what came after";
  }
  LaunchHistory memory("", [] { return kNow; });
  ASSERT_TRUE(memory.record("a.desktop"));
  EXPECT_TRUE(memory.forget());
  EXPECT_TRUE(memory.weights()->empty());
}
