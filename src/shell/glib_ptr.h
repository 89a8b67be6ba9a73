// Ownership helpers for GObject and GLib values held from C++: every
// reference we hold is one of these, so none is released by hand.
#pragma once

#include <glib-object.h>

#include <memory>
#include <string>

namespace pellix::shell {

struct GObjectUnref {
  void operator()(gpointer object) const { g_object_unref(object); }
};
template <typename T> using RefPtr = std::unique_ptr<T, GObjectUnref>;

// Adopts a reference that the caller already owns (transfer full).
template <typename T> RefPtr<T> take_ref(T* object) { return RefPtr<T>(object); }
// A GVariant is not a GObject: g_object_unref would leave it alive and warn.
RefPtr<GVariant> take_ref(GVariant*) = delete;
// Adds a reference of our own (transfer none).
template <typename T> RefPtr<T> make_ref(T* object) {
  return RefPtr<T>(object ? static_cast<T*>(g_object_ref(object)) : nullptr);
}

struct GFreeDeleter {
  void operator()(gpointer p) const { g_free(p); }
};
using GString_ = std::unique_ptr<char, GFreeDeleter>;

struct GVariantUnref {
  void operator()(GVariant* variant) const { g_variant_unref(variant); }
};
using VariantPtr = std::unique_ptr<GVariant, GVariantUnref>;

struct GBytesUnref {
  void operator()(GBytes* bytes) const { g_bytes_unref(bytes); }
};
using BytesPtr = std::unique_ptr<GBytes, GBytesUnref>;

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
  const char* message() const { return error_ ? error_->message : "erreur inconnue"; }
  bool matches(GQuark domain, int code) const { return g_error_matches(error_, domain, code); }
  // "what: message"
  std::string text(const std::string& what) const { return what + ": " + message(); }

private:
  GError* error_ = nullptr;
};

} // namespace pellix::shell
