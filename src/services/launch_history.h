// What the user launched through the bar, so that the search can put the
// programs used most, and most recently, first. It is state, not settings:
// losing the file loses nothing the user chose, so any file that cannot be
// read whole and sound counts as no usage at all.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/result.h"

namespace pellix {

// Seconds since the epoch, as the wall clock tells them.
using LaunchClock = std::function<std::int64_t()>;

struct LaunchRecord {
  std::string id;                    // the desktop entry's ID
  std::int64_t count = 0;            // launches ever recorded
  std::vector<std::int64_t> recent;  // the latest launch times, oldest first
};

// Bounds of the record: the file stays a few tens of KiB whatever happens.
inline constexpr std::size_t kMaxLaunchRecords = 400;
inline constexpr std::size_t kRecentLaunches = 10;
inline constexpr std::int64_t kMaxLaunchCount = 1'000'000'000;
// Larger than any record within the bounds above.
inline constexpr long kMaxLaunchFileBytes = 1 << 20;
// A launch counts half as much after two weeks, a quarter after four.
inline constexpr double kLaunchHalfLifeSeconds = 14 * 24 * 3600.0;

// The file's name inside $XDG_STATE_HOME/pellix-toolbar/.
inline constexpr const char* kLaunchFile = "launches.json";

// How much a record weighs at `now`: each recent launch fades with its age
// and stands for its share of all launches ever counted. A time after `now`
// (a clock set back since) counts as `now`.
double launch_weight(const LaunchRecord& record, std::int64_t now);

// The records of a file's text; nothing (no usage) when the text is not a
// record this program wrote. Single bad records are left out.
std::optional<std::vector<LaunchRecord>> parse_launches(std::string_view text);
std::string format_launches(const std::vector<LaunchRecord>& records);

class LaunchHistory {
public:
  // Kept at `path` ("" keeps it in memory only).
  explicit LaunchHistory(std::string path, LaunchClock clock = {});
  // At $XDG_STATE_HOME/pellix-toolbar/launches.json, or in memory only
  // when no home is known.
  static std::unique_ptr<LaunchHistory> for_this_user();

  // Counts a launch of `id` now and writes the file whole. Records that
  // `installed` refuses are dropped (programs removed since), and the ones
  // launched longest ago when there are too many.
  Status record(const std::string& id, const std::function<bool(std::string_view)>& installed = {});

  // Each recorded ID's weight at this moment; the same object until a
  // launch is recorded or a minute has passed.
  std::shared_ptr<const std::unordered_map<std::string, double>> weights();

  std::vector<LaunchRecord> records();
  const std::string& path() const { return path_; }

private:
  void load_locked();
  std::string path_;
  LaunchClock clock_;
  std::mutex mutex_;
  bool loaded_ = false;
  std::vector<LaunchRecord> records_;
  std::shared_ptr<const std::unordered_map<std::string, double>> weights_;
  std::int64_t weights_time_ = 0;
};

} // namespace pellix
