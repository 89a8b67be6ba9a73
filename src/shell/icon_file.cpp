#include "shell/icon_file.h"

#include <gio/gio.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/regular_file.h"

namespace pellix::shell {

namespace {

struct Kind {
  const char* loader;  // gdk-pixbuf's name of the format
  bool scalable;
};

constexpr Kind kPng{"png", false}, kJpeg{"jpeg", false}, kGif{"gif", false}, kBmp{"bmp", false},
    kIco{"ico", false}, kXpm{"xpm", false}, kSvg{"svg", true};

bool looks_like_xml(std::string_view bytes) {
  auto first = bytes.find_first_not_of(" \t\r\n");
  if (bytes.starts_with("\xEF\xBB\xBF")) first = bytes.find_first_not_of(" \t\r\n", 3);
  return first != std::string_view::npos && bytes[first] == '<';
}

// The format by the file's first bytes: a name can lie, and guessing
// through the MIME database may not be possible at all.
const Kind* kind_of(std::string_view bytes) {
  if (bytes.starts_with("\x89PNG\r\n\x1a\n")) return &kPng;
  if (bytes.starts_with("\xFF\xD8\xFF")) return &kJpeg;
  if (bytes.starts_with("GIF87a") || bytes.starts_with("GIF89a")) return &kGif;
  if (bytes.starts_with("BM")) return &kBmp;
  if (bytes.starts_with(std::string_view("\0\0\1\0", 4))) return &kIco;
  if (bytes.starts_with("/* XPM */")) return &kXpm;
  if (looks_like_xml(bytes)) return &kSvg;
  return nullptr;
}

// An .svgz, inflated up to the SVG cap: a small file may inflate to a huge one.
Result<std::string> gunzip_capped(std::string_view bytes) {
  auto inflater = take_ref(g_zlib_decompressor_new(G_ZLIB_COMPRESSOR_FORMAT_GZIP));
  std::string out;
  char buffer[16384];
  const char* in = bytes.data();
  gsize left = bytes.size();
  for (;;) {
    gsize read = 0, written = 0;
    GErrorOut error;
    GConverterResult r = g_converter_convert(G_CONVERTER(inflater.get()), in, left, buffer, sizeof buffer,
                                             G_CONVERTER_INPUT_AT_END, &read, &written, error.out());
    if (r == G_CONVERTER_ERROR) return fail("icône illisible");
    in += read;
    left -= read;
    out.append(buffer, written);
    if (out.size() > static_cast<std::size_t>(kMaxSvgIconBytes)) return fail("icône trop grande");
    if (r == G_CONVERTER_FINISHED) return out;
    if (read == 0 && written == 0) return fail("icône illisible");
  }
}

// An XPM gives its size in its first string, "<width> <height> <colours> <chars>";
// its loader reads no size hint, so the size is checked here.
bool xpm_size_fits(std::string_view bytes) {
  auto quote = bytes.find('"');
  if (quote == std::string_view::npos) return false;
  std::string values(bytes.substr(quote + 1, 64));
  int width = 0, height = 0;
  return std::sscanf(values.c_str(), "%d %d", &width, &height) == 2 && width > 0 && height > 0 &&
         width <= kMaxIconSide && height <= kMaxIconSide;
}

struct Fit {
  int pixels;
  bool scalable;
  bool refused = false;
};

// Told the stored size before the pixels are decoded: a size of zero stops
// the loader there.
void size_prepared_cb(GdkPixbufLoader* loader, gint width, gint height, gpointer data) noexcept {
  auto* fit = static_cast<Fit*>(data);
  if (width <= 0 || height <= 0 || (!fit->scalable && (width > kMaxIconSide || height > kMaxIconSide))) {
    fit->refused = true;
    gdk_pixbuf_loader_set_size(loader, 0, 0);
    return;
  }
  double factor = std::min(double(fit->pixels) / width, double(fit->pixels) / height);
  gdk_pixbuf_loader_set_size(loader, std::max(1, int(std::lround(width * factor))),
                             std::max(1, int(std::lround(height * factor))));
}

Result<RefPtr<GdkPixbuf>> decode(std::string_view bytes, const char* type, Fit* fit) {
  GErrorOut error;
  auto loader = take_ref(gdk_pixbuf_loader_new_with_type(type, error.out()));
  if (!loader) return fail(error.text("image"));
  if (fit) g_signal_connect(loader.get(), "size-prepared", G_CALLBACK(size_prepared_cb), fit);
  bool written = gdk_pixbuf_loader_write(loader.get(), reinterpret_cast<const guchar*>(bytes.data()), bytes.size(),
                                         error.out());
  // Closed in every case: a loader dropped unclosed complains.
  GErrorOut close_error;
  bool closed = gdk_pixbuf_loader_close(loader.get(), close_error.out());
  if (fit && fit->refused) return fail("icône trop grande");
  if (!written) return fail(error.text("image"));
  if (!closed) return fail(close_error.text("image"));
  GdkPixbuf* image = gdk_pixbuf_loader_get_pixbuf(loader.get());
  if (!image) return fail("image vide");
  return make_ref(image);
}

} // namespace

Result<RefPtr<GdkPixbuf>> image_of_type(std::string_view bytes, const char* type) {
  return decode(bytes, type, nullptr);
}

Result<std::string> icon_png_from_bytes(std::string_view bytes, int pixels) {
  if (pixels <= 0 || pixels > kMaxIconSide) return fail("taille d'icône invalide");
  std::string inflated;
  if (bytes.starts_with("\x1F\x8B")) {
    auto svg = gunzip_capped(bytes);
    if (!svg) return fail(svg.error());
    inflated = std::move(*svg);
    bytes = inflated;
    if (!looks_like_xml(bytes)) return fail("format d'icône inconnu");
  }
  const Kind* kind = kind_of(bytes);
  if (!kind) return fail("format d'icône inconnu");
  if (kind->scalable && bytes.size() > static_cast<std::size_t>(kMaxSvgIconBytes)) return fail("icône trop grande");
  if (kind == &kXpm && !xpm_size_fits(bytes)) return fail("icône trop grande");
  Fit fit{pixels, kind->scalable};
  auto image = decode(bytes, kind->loader, &fit);
  if (!image) return fail(image.error());
  RefPtr<GdkPixbuf> drawn = std::move(*image);
  // Loaders that cannot scale while decoding are scaled by their loader;
  // one that ignored the size is scaled here.
  int width = gdk_pixbuf_get_width(drawn.get()), height = gdk_pixbuf_get_height(drawn.get());
  if (width > pixels || height > pixels) {
    double factor = std::min(double(pixels) / width, double(pixels) / height);
    drawn = take_ref(gdk_pixbuf_scale_simple(drawn.get(), std::max(1, int(width * factor)),
                                             std::max(1, int(height * factor)), GDK_INTERP_BILINEAR));
    if (!drawn) return fail("image vide");
  }
  gchar* buffer = nullptr;
  gsize length = 0;
  GErrorOut error;
  if (!gdk_pixbuf_save_to_buffer(drawn.get(), &buffer, &length, "png", error.out(), nullptr))
    return fail(error.text("png"));
  GText held(buffer);
  return std::string(buffer, length);
}

Result<std::string> icon_png_from_file(const std::string& path, int pixels) {
  auto bytes = read_regular_file(path, kMaxIconFileBytes);
  if (!bytes) return fail("icône illisible");
  return icon_png_from_bytes(*bytes, pixels);
}

} // namespace pellix::shell
