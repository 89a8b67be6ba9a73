// What the user launched through the bar, so that the search can put the
// programs used most, and most recently, first. It is state, not settings:
// losing the file loses nothing the user chose, so any file that cannot be
// read whole and sound counts as no usage at all. The file is the truth:
// one that changed since this run last read or wrote it (edited, replaced,
// deleted by the user) is read again before it is written.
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

#include <sys/types.h>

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
  // launched longest ago when there are too many. Launches recorded at
  // once from several threads are written one after the other, each file
  // holding all the launches before it.
  Status record(const std::string& id, const std::function<bool(std::string_view)>& installed = {});

  // Forgets every launch: in memory, and the file removed (a link is
  // removed, never its target). Fails only when something that is not the
  // record's (a folder) stays at the path; memory is empty all the same.
  Status forget();

  // Each recorded ID's weight at this moment; the same object until a
  // launch is recorded or a minute has passed (the file is looked at again then).
  std::shared_ptr<const std::unordered_map<std::string, double>> weights();

  std::vector<LaunchRecord> records();
  const std::string& path() const { return path_; }

  // What identifies one state of the file: a change of any field means
  // someone else wrote, replaced or removed it.
  struct FileStamp {
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    mode_t mode = 0;
    off_t size = 0;
    std::int64_t modified_ns = 0;
    std::int64_t changed_ns = 0;
    bool operator==(const FileStamp&) const = default;
  };

private:
  // Reads the file when this run has not, or when it changed since; the
  // caller holds file_mutex_.
  void refresh_locked();
  // Weighs the records at `now`; the caller holds mutex_.
  void rank_locked(std::int64_t now);
  std::string path_;
  LaunchClock clock_;
  // Held from reading the file to writing it, so that files are written in
  // the order their contents were made; taken before mutex_, never after.
  std::mutex file_mutex_;
  bool loaded_ = false;  // under file_mutex_
  FileStamp stamp_;      // under file_mutex_: the file as last read or written
  // Guards the records and weights, held only briefly: searches read the
  // weights while a launch writes the file.
  std::mutex mutex_;
  std::vector<LaunchRecord> records_;
  std::shared_ptr<const std::unordered_map<std::string, double>> weights_;
  std::int64_t weights_time_ = 0;
};

} // namespace pellix
