#include "services/launch_history.h"

#include <algorithm>
#include <cmath>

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

void LaunchHistory::load_locked() {
  if (loaded_) return;
  loaded_ = true;
  if (path_.empty()) return;
  // A symbolic link is never followed: the next write replaces the link itself.
  struct stat info {};
  if (::lstat(path_.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return;
  auto text = read_regular_file(path_, kMaxLaunchFileBytes);
  if (!text) return;
  auto records = parse_launches(*text);
  if (!records) return;
  // Times ahead of the clock were written before it was set back: they
  // count as now, and fade from now on.
  std::int64_t now = clock_();
  for (auto& r : *records)
    for (auto& when : r.recent) when = std::min(when, now);
  records_ = std::move(*records);
}

Status LaunchHistory::record(const std::string& id, const std::function<bool(std::string_view)>& installed) {
  std::string content;
  {
    std::lock_guard hold(mutex_);
    load_locked();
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
    weights_.reset();
    content = format_launches(records_);
  }
  if (path_.empty()) return {};
  // A folder where the file belongs (left by hand or by another program)
  // would refuse the rename; an empty one goes, anything in it stays.
  struct stat info {};
  if (::lstat(path_.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) ::rmdir(path_.c_str());
  return replace_file(path_, content);
}

std::shared_ptr<const std::unordered_map<std::string, double>> LaunchHistory::weights() {
  std::lock_guard hold(mutex_);
  load_locked();
  std::int64_t now = clock_();
  if (!weights_ || now < weights_time_ || now - weights_time_ >= kWeightsLifetime) {
    auto made = std::make_shared<std::unordered_map<std::string, double>>();
    for (const auto& r : records_) (*made)[r.id] = launch_weight(r, now);
    weights_ = std::move(made);
    weights_time_ = now;
  }
  return weights_;
}

std::vector<LaunchRecord> LaunchHistory::records() {
  std::lock_guard hold(mutex_);
  load_locked();
  return records_;
}

} // namespace pellix
