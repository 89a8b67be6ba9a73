#include "services/launch_history.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <system_error>

#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/config_home.h"
#include "core/json_reader.h"
#include "core/regular_file.h"
#include "core/stored_file.h"
#include "services/desktop_entries.h"

namespace pellix {

namespace {

constexpr int kFormatVersion = 1;
// Weights are recomputed when they are this old: fading is slow.
constexpr std::int64_t kWeightsLifetime = 60;

std::int64_t wall_clock() { return g_get_real_time() / G_USEC_PER_SEC; }

// The launches recorded longest ago go first when the record is full.
std::int64_t last_launch(const LaunchRecord& r) { return r.recent.empty() ? 0 : r.recent.back(); }

std::int64_t nanoseconds(const timespec& t) { return std::int64_t(t.tv_sec) * 1'000'000'000 + t.tv_nsec; }

// What is at `path` now, links not followed.
LaunchHistory::FileStamp stamp_of(const std::string& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) return {};
  return {true, info.st_dev, info.st_ino, info.st_mode, info.st_size, nanoseconds(info.st_mtim),
          nanoseconds(info.st_ctim)};
}

} // namespace

double launch_weight(const LaunchRecord& record, std::int64_t now) {
  if (record.recent.empty() || record.count <= 0) return 0;
  double sum = 0;
  for (std::int64_t when : record.recent) {
    double age = static_cast<double>(now - std::min(when, now));
    sum += std::exp2(-age / kLaunchHalfLifeSeconds);
  }
  // The recent launches are a sample of all of them.
  return sum * static_cast<double>(record.count) / static_cast<double>(record.recent.size());
}

std::optional<std::vector<LaunchRecord>> parse_launches(std::string_view text) {
  auto json = read_json<nlohmann::json>(text);
  if (!json || !json->is_object()) return std::nullopt;
  auto version = json->find("version");
  auto launches = json->find("launches");
  if (version == json->end() || *version != kFormatVersion || launches == json->end() || !launches->is_array())
    return std::nullopt;
  std::vector<LaunchRecord> records;
  for (const auto& item : *launches) {
    if (records.size() == kMaxLaunchRecords) break;
    if (!item.is_object()) continue;
    auto id = item.find("id");
    auto count = item.find("count");
    auto recent = item.find("recent");
    if (id == item.end() || !id->is_string() || count == item.end() || !count->is_number_integer() ||
        recent == item.end() || !recent->is_array())
      continue;
    LaunchRecord r;
    r.id = id->get<std::string>();
    if (!is_desktop_id(r.id)) continue;
    for (const auto& when : *recent)
      if (when.is_number_integer() && when.get<std::int64_t>() > 0) r.recent.push_back(when.get<std::int64_t>());
    if (r.recent.empty()) continue;
    std::sort(r.recent.begin(), r.recent.end());
    if (r.recent.size() > kRecentLaunches) r.recent.erase(r.recent.begin(), r.recent.end() - kRecentLaunches);
    r.count = std::clamp<std::int64_t>(count->get<std::int64_t>(), static_cast<std::int64_t>(r.recent.size()),
                                       kMaxLaunchCount);
    if (std::any_of(records.begin(), records.end(), [&](const LaunchRecord& o) { return o.id == r.id; })) continue;
    records.push_back(std::move(r));
  }
  return records;
}

std::string format_launches(const std::vector<LaunchRecord>& records) {
  nlohmann::json list = nlohmann::json::array();
  for (const auto& r : records) list.push_back({{"id", r.id}, {"count", r.count}, {"recent", r.recent}});
  nlohmann::json file = {{"version", kFormatVersion}, {"launches", std::move(list)}};
  return file.dump() + "\n";
}

LaunchHistory::LaunchHistory(std::string path, LaunchClock clock)
    : path_(std::move(path)), clock_(clock ? std::move(clock) : LaunchClock(wall_clock)) {}

std::unique_ptr<LaunchHistory> LaunchHistory::for_this_user() {
  auto home = user_state_home();
  return std::make_unique<LaunchHistory>(home ? *home + "/pellix-toolbar/" + kLaunchFile : std::string());
}

void LaunchHistory::rank_locked(std::int64_t now) {
  auto made = std::make_shared<std::unordered_map<std::string, double>>();
  for (const auto& r : records_) (*made)[r.id] = launch_weight(r, now);
  weights_ = std::move(made);
  weights_time_ = now;
}

void LaunchHistory::refresh_locked() {
  FileStamp found = path_.empty() ? FileStamp{} : stamp_of(path_);
  if (loaded_ && found == stamp_) return;
  loaded_ = true;
  // Taken before the reading: a change during it is seen the next time.
  stamp_ = found;
  std::vector<LaunchRecord> records;
  // A symbolic link is never followed: the next write replaces the link itself.
  if (found.exists && S_ISREG(found.mode))
    if (auto text = read_regular_file(path_, kMaxLaunchFileBytes))
      if (auto parsed = parse_launches(*text)) records = std::move(*parsed);
  // Times ahead of the clock were written before it was set back: they
  // count as now, and fade from now on.
  std::int64_t now = clock_();
  for (auto& r : records)
    for (auto& when : r.recent) when = std::min(when, now);
  std::lock_guard hold(mutex_);
  records_ = std::move(records);
  rank_locked(now);
}

Status LaunchHistory::record(const std::string& id, const std::function<bool(std::string_view)>& installed) {
  std::lock_guard file(file_mutex_);
  refresh_locked();
  std::string content;
  {
    std::lock_guard hold(mutex_);
    std::int64_t now = std::max<std::int64_t>(clock_(), 1);
    if (installed)
      std::erase_if(records_, [&](const LaunchRecord& r) { return r.id != id && !installed(r.id); });
    auto it = std::find_if(records_.begin(), records_.end(), [&](const LaunchRecord& r) { return r.id == id; });
    if (it == records_.end()) {
      records_.push_back({id, 0, {}});
      it = records_.end() - 1;
    }
    for (auto& when : it->recent) when = std::min(when, now);
    it->recent.push_back(now);
    if (it->recent.size() > kRecentLaunches) it->recent.erase(it->recent.begin());
    it->count = std::min(it->count + 1, kMaxLaunchCount);
    if (records_.size() > kMaxLaunchRecords) {
      std::stable_sort(records_.begin(), records_.end(),
                       [](const LaunchRecord& a, const LaunchRecord& b) { return last_launch(a) > last_launch(b); });
      records_.resize(kMaxLaunchRecords);
    }
    rank_locked(now);
    content = format_launches(records_);
  }
  if (path_.empty()) return {};
  // A folder where the file belongs (left by hand or by another program)
  // would refuse the rename; an empty one goes, anything in it stays.
  if (S_ISDIR(stamp_.mode)) ::rmdir(path_.c_str());
  auto written = replace_file(path_, content);
  // A write that failed leaves the stamp of what is there: the launch
  // still counts in this run, until someone changes the file.
  if (written) stamp_ = stamp_of(path_);
  return written;
}

Status LaunchHistory::forget() {
  std::lock_guard file(file_mutex_);
  {
    std::lock_guard hold(mutex_);
    records_.clear();
    rank_locked(clock_());
  }
  loaded_ = true;
  if (path_.empty()) return {};
  Status removed;
  // A link goes, never what it points to; an empty folder goes as record() would.
  int gone = S_ISDIR(stamp_of(path_).mode) ? ::rmdir(path_.c_str()) : ::unlink(path_.c_str());
  if (gone != 0 && errno != ENOENT) removed = fail(std::system_category().message(errno));
  stamp_ = stamp_of(path_);
  return removed;
}

std::shared_ptr<const std::unordered_map<std::string, double>> LaunchHistory::weights() {
  std::int64_t now = clock_();
  auto fresh = [&] { return weights_ && now >= weights_time_ && now - weights_time_ < kWeightsLifetime; };
  {
    std::lock_guard hold(mutex_);
    if (fresh()) return weights_;
  }
  // Old enough to look at the file again. A launch writing it meanwhile
  // would hold a search for a disk's flush: the weights of a minute ago do.
  std::unique_lock file(file_mutex_, std::try_to_lock);
  if (!file.owns_lock()) {
    {
      std::lock_guard hold(mutex_);
      if (weights_) return weights_;
    }
    file.lock();
  }
  refresh_locked();
  std::lock_guard hold(mutex_);
  if (!fresh()) rank_locked(now);
  return weights_;
}

std::vector<LaunchRecord> LaunchHistory::records() {
  std::lock_guard file(file_mutex_);
  refresh_locked();
  std::lock_guard hold(mutex_);
  return records_;
}

} // namespace pellix
