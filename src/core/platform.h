// The small interfaces through which command bodies see windows, monitors,
// paths, installed programs and background work. The shell implements them over GTK;
// tests implement them with fakes. Nothing here may include a GTK header.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/error_codes.h"
#include "core/geometry.h"
#include "core/reply.h"
#include "core/result.h"

namespace pellix {

// A monitor as the windowing system reports it: its area in physical
// pixels, with its scale factor.
struct Monitor {
  Rect area;
  double scale = 1.0;
};

struct PhysicalPoint {
  int x = 0;
  int y = 0;
};

// One top-level window of the program. Sizes and positions given to the
// setters are logical pixels; the shell converts them.
class Window {
public:
  virtual ~Window() = default;
  virtual const std::string& label() const = 0;

  virtual Status show() = 0;
  virtual Status hide() = 0;
  virtual Status focus() = 0;
  virtual Status close() = 0;
  // Whether the window is shown (it may be covered, or on another desktop).
  virtual bool is_visible() const = 0;
  virtual Status set_resizable(bool resizable) = 0;
  virtual Status set_size(double width, double height) = 0;
  virtual Status set_position(double x, double y) = 0;
  // The window's state as the window manager last reported it.
  virtual Result<bool> is_always_on_top() = 0;
  virtual Status set_always_on_top(bool on_top) = 0;
  // The monitor the window is on; an empty optional when it is on none.
  virtual Result<std::optional<Monitor>> current_monitor() = 0;
  // The monitor holding a point given in logical pixels of the desktop; an
  // empty optional when no monitor does (it was unplugged meanwhile).
  virtual Result<std::optional<Monitor>> monitor_at(double x, double y) = 0;
  // Every monitor of the desktop; where a window lives on one output and
  // cannot leave it (a layer surface), that one alone.
  virtual Result<std::vector<Monitor>> all_monitors() = 0;
  // Above everything while a panel holds the window, back to the window's
  // usual stacking after. Nothing to do where the window manager already
  // keeps the window above others.
  virtual Status set_raised(bool raised) = 0;
  virtual Result<PhysicalPoint> outer_position() = 0;
  // The inner size last given to the window, in logical pixels.
  virtual Result<std::pair<double, double>> inner_size() = 0;
  virtual Result<double> scale_factor() = 0;
  // The web view's allocated size, in logical pixels.
  virtual std::pair<int, int> view_size() const = 0;
  // Whether the page's pointer events carry screen positions: not on a
  // native Wayland desktop, where a window sees only its own coordinates.
  virtual bool global_pointer() const = 0;
  // The smallest rectangle holding every monitor; nothing when unknown.
  virtual std::optional<Rect> desktop_area() const = 0;

  // Keyboard focus for the global shortcut: whether the window has it now;
  // taking it even where focus() leaves the keyboard alone (a layer surface
  // takes it only when clicked); giving it back to the window that had it.
  virtual bool has_keyboard() = 0;
  virtual Status take_keyboard() = 0;
  virtual Status release_keyboard() = 0;
  // Tells the window's page: a DOM event `name` on its window, with `detail`.
  virtual void notify_page(const std::string& name, const Json& detail) = 0;
};

// Hands web addresses to the desktop's default handler.
class Opener {
public:
  virtual ~Opener() = default;
  virtual Status open_url(const std::string& url) = 0;
};

// An installed entry as a reading of the applications folders found it:
// its desktop ID ("org.example.Editor.desktop") and the file it was read
// from. Never a path the page sent.
struct DesktopFile {
  std::string id;
  std::string path;
};

// Installed programs, each named by the entry a reading found. Called on
// the main thread, they answer on it; they open the entry's one file again
// through the bounded reader, and whatever reads more (GIO's lists) off the
// main thread: a file there that never ends would hold it for ever.
class Applications {
public:
  using IconDone = std::move_only_function<void(Result<std::string>)>;
  using Started = std::move_only_function<void(Status)>;
  virtual ~Applications() = default;
  // Starts the entry the way the desktop's own launchers do, handing it
  // `uris`; `done` once the program is started (or could not be), without
  // waiting for it.
  virtual void launch(const DesktopFile& entry, const std::vector<std::string>& uris, Started done) = 0;
  using Launched = std::move_only_function<void(std::expected<void, Failure>)>;
  // Runs the entry's action `action` (a key of its Actions=) as cleanly as
  // the entry itself. `done` runs once, on the main thread: once started,
  // or, for a program that runs its actions itself over D-Bus, once it has
  // answered: app_not_found when nothing owns its name nor can start it,
  // launch_failed for anything else that went wrong.
  virtual void launch_action(const DesktopFile& entry, const std::string& action, Launched done) = 0;
  // The entry's icon from the user's icon theme, `size` logical pixels
  // square drawn for `scale`, as PNG bytes, handed to `done` once on the
  // main thread: at once when known, later when its file has to be decoded
  // (off the main thread: an icon file may be anything).
  virtual void icon_png(const DesktopFile& entry, int size, int scale, IconDone done) = 0;
};

// Runs work off the main thread and delivers its result back on it.
class Tasks {
public:
  virtual ~Tasks() = default;
  virtual void run(std::function<Answer()> work, Reply done) = 0;
};

// The global key combination to the search field, as the desktop grants it.
struct ShortcutState {
  // The combination asked for, in GTK's notation ("<Control><Alt>space").
  std::string accelerator;
  // How it reaches the program: "x11" (a key grab), "portal" (the desktop's
  // GlobalShortcuts portal) or "desktop" (nothing the program can bind: the
  // user binds `pellix-toolbar --focus` in the desktop's own settings).
  std::string route;
  // "bound", "pending" (the portal has not answered yet), "taken" (another
  // program holds the combination), "invalid" (the stored combination was
  // refused before anything was asked: `code` says why), "refused" or
  // "timeout" (the portal said no, or never answered), "unbound" (the
  // desktop route).
  std::string status;
  // What the desktop says triggers it, when the desktop chose (portal).
  std::string trigger;
  // The same in words, for logs and callers other than the page.
  std::string message;
  // Why nothing is bound (see ShortcutRefusal); none while bound or pending.
  std::optional<ErrorCode> code;
};

// Why a combination was not bound: `code` is one of the Shortcut* codes of
// core/error_codes.h, which the page translates; `message` the same in words
// for logs.
struct ShortcutRefusal {
  ErrorCode code;
  std::string message;
};
using ShortcutBound = std::expected<void, ShortcutRefusal>;

class GlobalShortcut {
public:
  virtual ~GlobalShortcut() = default;
  virtual ShortcutState state() const = 0;
  // Whether a key of the keyboard in use gives the key named `name` in
  // GTK's notation ("a", "space", "F5"): a name no key gives cannot be
  // grabbed.
  virtual bool has_key(const std::string& name) const = 0;
  // Binds `accelerator` in place of the current combination; `done` runs
  // once on the main thread, with the refusal when it could not be bound,
  // in which case the current binding stays.
  virtual void bind(const std::string& accelerator, std::move_only_function<void(ShortcutBound)> done) = 0;
};

// Where the bar stands with the user: not shown yet since start-up, shown,
// or hidden by the user (Réduire, --hide, toggle). A page that loads again
// and the start-up's safety-net reveal show the bar only while it has
// never been shown, so they never undo the user's choice.
enum class BarState { NotRevealed, Revealed, HiddenByUser };

// The application as command bodies see it.
class App {
public:
  virtual ~App() = default;
  // A missing label answers nullptr: the caller skips what it would have done.
  virtual Window* window(const std::string& label) = 0;
  // Ask the event loop to end with this exit code.
  virtual void exit(int code) = 0;
  // The program's configuration directory, or an error when the
  // configuration home cannot be determined.
  virtual Result<std::string> config_dir() = 0;
  virtual Opener& opener() = 0;
  virtual Applications& applications() = 0;
  virtual Tasks& tasks() = 0;
  // Whether someone on the desktop shows tray icons right now; without
  // one, a hidden bar comes back only by starting the program again.
  virtual bool tray_host_available() const = 0;
  // Kept for the whole run; only the bar's own commands change it.
  virtual BarState bar_state() const = 0;
  virtual void set_bar_state(BarState state) = 0;
};

// How the shell hands a page's request to whoever answers it: the command's
// name, its arguments, the window whose page sent it (nullptr when it has
// none) and the reply. The shell knows nothing else of commands.
using InvokeHandler = std::function<void(App& app, Window* caller, const std::string& name, const Json& args,
                                         Reply reply)>;

} // namespace pellix
