// Ownership helpers for GObject and GLib values held from C++: every
// reference, string, error or source id we hold is one of these, so none is
// released by hand. GLib and GObject only: the layers above bring GIO and GTK.
#pragma once

#include <glib-object.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>

namespace pellix {

// Any pointer released by one GLib function:
//   Owned<GUri, g_uri_unref> uri(g_uri_parse(...));
template <auto Free> struct FreeWith {
  template <typename T> void operator()(T* p) const { Free(p); }
};
template <typename T, auto Free> using Owned = std::unique_ptr<T, FreeWith<Free>>;

struct GObjectUnref {
  void operator()(gpointer object) const { g_object_unref(object); }
};
template <typename T> using RefPtr = std::unique_ptr<T, GObjectUnref>;

// Adopts a reference that the caller already owns (transfer full).
template <typename T> RefPtr<T> take_ref(T* object) { return RefPtr<T>(object); }
// A GVariant is not a GObject: g_object_unref would leave it alive and warn.
RefPtr<GVariant> take_ref(GVariant*) = delete;
// Makes a new object's floating reference ours (a GtkWidget not yet in a
// container), or adds one of ours to an object already held elsewhere.
template <typename T> RefPtr<T> make_ref_sink(T* object) {
  return RefPtr<T>(object ? static_cast<T*>(g_object_ref_sink(object)) : nullptr);
}
// Adds a reference of our own (transfer none).
template <typename T> RefPtr<T> make_ref(T* object) {
  return RefPtr<T>(object ? static_cast<T*>(g_object_ref(object)) : nullptr);
}

using GFreeDeleter = FreeWith<g_free>;
// A string of GLib's (g_free).
using GText = std::unique_ptr<char, GFreeDeleter>;
// A NULL-ended vector of strings of GLib's (g_strfreev).
using GStrv = Owned<gchar*, g_strfreev>;
using VariantPtr = Owned<GVariant, g_variant_unref>;
using BytesPtr = Owned<GBytes, g_bytes_unref>;
using KeyFilePtr = Owned<GKeyFile, g_key_file_free>;
using DirPtr = Owned<GDir, g_dir_close>;
// A list of which only the cells are ours (g_list_free).
using ListPtr = Owned<GList, g_list_free>;

// A list whose cells and the reference of each element are ours.
struct ObjectListFree {
  void operator()(GList* list) const { g_list_free_full(list, g_object_unref); }
};
using ObjectListPtr = std::unique_ptr<GList, ObjectListFree>;

// The GError out-parameter of a GLib call:
//   GErrorOut error;
//   if (!g_call(..., error.out())) return fail(error.text("what failed"));
class GErrorOut {
public:
  GErrorOut() = default;
  GErrorOut(const GErrorOut&) = delete;
  GErrorOut& operator=(const GErrorOut&) = delete;
  ~GErrorOut() { g_clear_error(&error_); }

  GError** out() {
    g_clear_error(&error_);
    return &error_;
  }
  const GError* get() const { return error_; }
  explicit operator bool() const { return error_ != nullptr; }
  const char* message(const char* otherwise = "erreur inconnue") const { return error_ ? error_->message : otherwise; }
  bool matches(GQuark domain, int code) const { return g_error_matches(error_, domain, code); }
  // "what: message"
  std::string text(const std::string& what) const { return what + ": " + message(); }

private:
  GError* error_ = nullptr;
};

// A one-shot timeout or idle callback, cancelled when its holder goes or is
// started again. GLib tells the holder when the source ends, however it
// ends (its destroy-notify clears the holder), so the id of a source that
// has ended, which GLib may give to another, is never removed. GLib points
// at the holder: it does not move.
class OneShotTimer {
public:
  OneShotTimer() = default;
  OneShotTimer(const OneShotTimer&) = delete;
  OneShotTimer& operator=(const OneShotTimer&) = delete;
  ~OneShotTimer() { stop(); }

  // Calls `callback` once, after `ms` milliseconds.
  void start(guint ms, std::function<void()> callback) {
    stop();
    run_ = new Run{this, std::move(callback)};
    id_ = g_timeout_add_full(G_PRIORITY_DEFAULT, ms, dispatch_cb, run_, finished_cb);
  }
  // Calls `callback` once, when the main loop has nothing more urgent.
  void start_idle(std::function<void()> callback) {
    stop();
    run_ = new Run{this, std::move(callback)};
    id_ = g_idle_add_full(G_PRIORITY_DEFAULT_IDLE, dispatch_cb, run_, finished_cb);
  }
  // Removes the source held, if any.
  void stop() {
    if (!run_) return;
    std::exchange(run_, nullptr)->owner = nullptr;
    g_source_remove(std::exchange(id_, 0));
  }
  guint get() const { return id_; }
  explicit operator bool() const { return id_ != 0; }

private:
  struct Run {
    OneShotTimer* owner;
    std::function<void()> callback;
  };
  void forget() {
    id_ = 0;
    run_ = nullptr;
  }
  // The holder is clear before the callback runs, which may start it again.
  static gboolean dispatch_cb(gpointer data) noexcept {
    auto* run = static_cast<Run*>(data);
    if (run->owner) std::exchange(run->owner, nullptr)->forget();
    run->callback();
    return G_SOURCE_REMOVE;
  }
  static void finished_cb(gpointer data) noexcept {
    auto* run = static_cast<Run*>(data);
    if (run->owner) run->owner->forget();
    delete run;
  }

  Run* run_ = nullptr;
  guint id_ = 0;
};

// An id that one GLib function gives back, released with `Release(id)` when
// its holder goes (a bus name watch: g_bus_unwatch_name).
template <auto Release> class Id {
public:
  Id() = default;
  explicit Id(guint id) : id_(id) {}
  Id(Id&& other) noexcept : id_(std::exchange(other.id_, 0)) {}
  Id& operator=(Id&& other) noexcept {
    if (this != &other) reset(std::exchange(other.id_, 0));
    return *this;
  }
  ~Id() { reset(); }

  void reset(guint id = 0) {
    if (id_) Release(id_);
    id_ = id;
  }
  guint get() const { return id_; }
  explicit operator bool() const { return id_ != 0; }

private:
  guint id_ = 0;
};

// An id registered on an instance, released with `Release(instance, id)`
// when its holder goes (a D-Bus signal subscription:
// g_dbus_connection_signal_unsubscribe; a signal handler). The instance
// must outlive the holder (it is not referenced).
template <typename Instance, auto Release, typename IdType = guint> class IdOn {
public:
  IdOn() = default;
  IdOn(Instance* instance, IdType id) : instance_(instance), id_(id) {}
  IdOn(IdOn&& other) noexcept
      : instance_(std::exchange(other.instance_, nullptr)), id_(std::exchange(other.id_, 0)) {}
  IdOn& operator=(IdOn&& other) noexcept {
    if (this != &other) {
      reset();
      instance_ = std::exchange(other.instance_, nullptr);
      id_ = std::exchange(other.id_, 0);
    }
    return *this;
  }
  ~IdOn() { reset(); }

  void reset() {
    if (instance_ && id_) Release(instance_, id_);
    instance_ = nullptr;
    id_ = 0;
  }
  IdType get() const { return id_; }
  explicit operator bool() const { return id_ != 0; }

private:
  Instance* instance_ = nullptr;
  IdType id_ = 0;
};

// A handler connected to a GObject's signal, disconnected when its holder goes.
using SignalHandler = IdOn<void, g_signal_handler_disconnect, gulong>;

} // namespace pellix
