// Ownership helpers for GObject and GLib values held from C++.
#pragma once

#include <glib-object.h>

#include <memory>

namespace pellix::shell {

struct GObjectUnref {
  void operator()(gpointer object) const { g_object_unref(object); }
};
template <typename T> using RefPtr = std::unique_ptr<T, GObjectUnref>;

// Adopts a reference that the caller already owns (transfer full).
template <typename T> RefPtr<T> take_ref(T* object) { return RefPtr<T>(object); }
// Adds a reference of our own (transfer none).
template <typename T> RefPtr<T> make_ref(T* object) {
  return RefPtr<T>(object ? static_cast<T*>(g_object_ref(object)) : nullptr);
}

struct GFreeDeleter {
  void operator()(gpointer p) const { g_free(p); }
};
using GString_ = std::unique_ptr<char, GFreeDeleter>;

struct GErrorDeleter {
  void operator()(GError* e) const { g_error_free(e); }
};
using ErrorPtr = std::unique_ptr<GError, GErrorDeleter>;

} // namespace pellix::shell
