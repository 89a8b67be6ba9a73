// Stand-ins for the shell, so that command bodies run without a display.
// Every operation is recorded as one line of text in the order it happened.
#pragma once

#include <map>
#include <memory>
#include <set>
#include <sstream>

#include "core/platform.h"

namespace pellix {

// A refused request as test output shows it: "code: message".
inline std::ostream& operator<<(std::ostream& out, const Failure& failure) {
  return out << code_name(failure.code) << ": " << failure.message;
}

} // namespace pellix

namespace pellix::testing {

template <typename Base> class BasicFakeWindow : public Base {
public:
  explicit BasicFakeWindow(std::string label) : label_(std::move(label)) {}

  const std::string& label() const override { return label_; }

  Status show() override { return op("show", [&] { visible = true; }); }
  Status hide() override { return op("hide", [&] { visible = false; }); }
  bool is_visible() const override { return visible; }
  Status focus() override { return op("focus", [] {}); }
  Status close() override { return op("close", [&] { closed = true; }); }
  Status set_resizable(bool r) override { return op(std::string("resizable ") + (r ? "true" : "false"), [&] { resizable = r; }); }
  Status set_size(double w, double h) override { return op("size " + num(w) + " " + num(h), [&] { width = w; height = h; }); }
  Status set_position(double px, double py) override { return op("position " + num(px) + " " + num(py), [&] { x = px; y = py; }); }
  Result<bool> is_always_on_top() override {
    if (failing.count("read_on_top")) return fail("lecture impossible");
    return on_top;
  }
  Status set_always_on_top(bool v) override { return op(std::string("on_top ") + (v ? "true" : "false"), [&] { on_top = v; }); }
  Result<std::optional<Monitor>> current_monitor() override {
    if (failing.count("monitor")) return fail("monitor query failed");
    return monitor;
  }
  Result<std::optional<Monitor>> monitor_at(double px, double py) override {
    if (failing.count("monitor")) return fail("monitor query failed");
    for (const auto& m : monitors) {
      double s = m.scale > 0 ? m.scale : 1.0;
      const Rect& a = m.area;
      if (px >= a.x / s && px < (a.x + a.width) / s && py >= a.y / s && py < (a.y + a.height) / s)
        return std::optional<Monitor>(m);
    }
    return std::optional<Monitor>();
  }
  Result<std::vector<Monitor>> all_monitors() override {
    if (failing.count("monitor")) return fail("monitor query failed");
    if (!monitors.empty()) return monitors;
    return monitor ? std::vector<Monitor>{*monitor} : std::vector<Monitor>{};
  }
  Status set_raised(bool v) override { return op(std::string("raised ") + (v ? "true" : "false"), [&] { raised = v; }); }
  Result<PhysicalPoint> outer_position() override {
    double s = monitor ? monitor->scale : 1.0;
    return PhysicalPoint{static_cast<int>(x * s), static_cast<int>(y * s)};
  }
  Result<std::pair<double, double>> inner_size() override { return std::make_pair(width, height); }
  Result<double> scale_factor() override { return monitor ? monitor->scale : 1.0; }
  std::pair<int, int> view_size() const override { return {static_cast<int>(width), static_cast<int>(height)}; }
  bool global_pointer() const override { return global; }
  std::optional<Rect> desktop_area() const override { return area; }
  bool has_keyboard() override { return keyboard; }
  Status take_keyboard() override { return op("take_keyboard", [&] { keyboard = true; }); }
  Status release_keyboard() override { return op("release_keyboard", [&] { keyboard = false; }); }
  void notify_page(const std::string& name, const Json& detail) override {
    log.push_back("notify " + name + " " + detail.dump());
  }

  // Operation names (the first word of a log line) that fail from now on.
  std::set<std::string> failing;
  std::vector<std::string> log;
  std::optional<Monitor> monitor = Monitor{0, 0, 1920, 1080, 1.0};
  // Every monitor of the desktop, for monitor_at and all_monitors; none by
  // default (all_monitors then answers the current one).
  std::vector<Monitor> monitors;
  bool visible = false, closed = false, resizable = false, on_top = true, keyboard = false, raised = false;
  bool global = true;
  // The desktop's extent; unknown by default.
  std::optional<Rect> area;
  double x = 0, y = 0, width = 1400, height = 64;

private:
  template <typename F> Status op(const std::string& line, F apply) {
    log.push_back(line);
    if (failing.count(line.substr(0, line.find(' ')))) return fail(line + " failed");
    apply();
    return {};
  }
  static std::string num(double v) {
    std::ostringstream out;
    out << v;
    return out.str();
  }
  std::string label_;
};

using FakeWindow = BasicFakeWindow<Window>;

class FakeOpener : public Opener {
public:
  Status open_url(const std::string& url) override {
    opened.push_back(url);
    if (error) return fail(*error);
    return {};
  }
  std::vector<std::string> opened;
  std::optional<std::string> error;
};

// Records launches as "id uri..." (and their files) and icon requests as "id size scale";
// icons are the bytes of `icons[id]`, or missing.
class FakeApplications : public Applications {
public:
  void launch(const DesktopFile& entry, const std::vector<std::string>& uris, Started done) override {
    paths.push_back(entry.path);
    std::string line = entry.id;
    for (const auto& uri : uris) line += " " + uri;
    launched.push_back(line);
    done(status());
  }
  // Recorded as "id #action"; answered at once.
  void launch_action(const DesktopFile& entry, const std::string& action, Launched done) override {
    paths.push_back(entry.path);
    launched.push_back(entry.id + " #" + action);
    if (error) return done(std::unexpected(Failure{ErrorCode::LaunchFailed, *error}));
    done({});
  }
  Status status() const {
    if (error) return fail(*error);
    return {};
  }
  void icon_png(const DesktopFile& entry, int size, int scale, IconDone done) override {
    icon_requests.push_back(entry.id + " " + std::to_string(size) + " " + std::to_string(scale));
    auto it = icons.find(entry.id);
    if (it == icons.end()) return done(fail("no icon"));
    done(it->second);
  }
  std::vector<std::string> launched;
  std::vector<std::string> paths;  // the file of each launch, in order
  std::vector<std::string> icon_requests;
  std::map<std::string, std::string> icons;
  std::optional<std::string> error;
};

// Runs work at once on the calling thread; enough for bodies whose
// threading is not under test.
class InlineTasks : public Tasks {
public:
  void run(std::function<Answer()> work, Reply done) override {
    ++runs;
    std::move(done)(work());
  }
  int runs = 0;
};

// Binds whatever it is asked unless `refusal` is set; with `hold`, keeps
// the answer back until answer() is called, as a portal does.
class FakeGlobalShortcut : public GlobalShortcut {
public:
  ShortcutState state() const override { return current; }
  // A keyboard without F13 and up, as most are.
  bool has_key(const std::string& name) const override {
    static const std::set<std::string> kNames = {"a", "c", "j", "k", "q", "v", "x", "y", "z", "1", "space",
                                                 "Return", "Tab", "Delete", "BackSpace", "Insert", "Up",
                                                 "Page_Up", "F1", "F2", "F3", "F4", "F5", "F12"};
    return kNames.contains(name);
  }
  void bind(const std::string& accelerator, std::move_only_function<void(ShortcutBound)> done) override {
    asked.push_back(accelerator);
    wanted = accelerator;
    pending = std::move(done);
    if (!hold) answer();
  }
  // Settles the request held back.
  void answer() {
    if (!pending) return;
    auto done = std::exchange(pending, nullptr);
    if (refusal) return done(std::unexpected(*refusal));
    current.accelerator = wanted;
    current.status = "bound";
    done({});
  }
  ShortcutState current{"<Control><Alt>space", "x11", "bound", "", "", std::nullopt};
  std::vector<std::string> asked;
  std::optional<ShortcutRefusal> refusal;
  bool hold = false;

private:
  std::string wanted;
  std::move_only_function<void(ShortcutBound)> pending;
};

class FakeApp : public App {
public:
  FakeWindow& add_window(const std::string& label) {
    auto& slot = windows[label];
    slot = std::make_unique<FakeWindow>(label);
    return *slot;
  }
  Window* window(const std::string& label) override {
    auto it = windows.find(label);
    return it == windows.end() ? nullptr : it->second.get();
  }
  void exit(int code) override { exit_code = code; }
  Result<std::string> config_dir() override {
    if (!config) return fail("unknown path");
    return *config;
  }
  Opener& opener() override { return opener_; }
  Applications& applications() override { return applications_; }
  Tasks& tasks() override { return tasks_; }
  bool tray_host_available() const override { return tray_host; }
  BarState bar_state() const override { return bar; }
  void set_bar_state(BarState state) override { bar = state; }

  std::map<std::string, std::unique_ptr<FakeWindow>> windows;
  std::optional<int> exit_code;
  std::optional<std::string> config;
  bool tray_host = true;
  BarState bar = BarState::NotRevealed;
  FakeOpener opener_;
  FakeApplications applications_;
  InlineTasks tasks_;
};

} // namespace pellix::testing
