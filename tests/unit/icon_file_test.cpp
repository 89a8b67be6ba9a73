/*
 * Builds image files byte by byte in a temporary folder and checks what comes back when they are
 * turned into icons. The helpers stack up: compressed makes the pixel stream, chunk frames it with
 * a length and a checksum from crc32_of, and grey_png joins the chunks, so a picture of a chosen
 * size needs no image library. png_size then reads the answer's dimensions straight from its
 * header. One test covers files that are drawn, one covers files that are refused, and the last
 * decodes bytes whose type is given.
 */
#include <gtest/gtest.h>

#include <gio/gio.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include <sys/stat.h>

#include "fifo_guard.h"
#include "shell/icon_file.h"
#include "temp_dir.h"

using namespace pellix;
using namespace pellix::shell;
using namespace pellix::testing;
namespace fs = std::filesystem;

namespace {

// zlib (or gzip) of `rows` rows of `row` bytes each, without holding them all.
std::string compressed(std::size_t rows, const std::string& row, GZlibCompressorFormat format) {
  GZlibCompressor* zlib = g_zlib_compressor_new(format, 9);
  std::string out;
  char buffer[65536];
  std::string block;
  for (std::size_t i = 0; i < rows || !block.empty();) {
    // The size is tested before the append, so a block may end a little over 1 MiB and a single
    // longer row still goes in whole.
    while (i < rows && block.size() < 1 << 20) {
      block += row;
      ++i;
    }
    const char* in = block.data();
    gsize left = block.size();
    bool last = i == rows;
    // After the last block the converter is called with no input left until it reports that it is
    // finished, because the end of the stream is flushed only then. An earlier block stops once
    // its input is used up, as a call with neither input nor the end flag would bring only an
    // error.
    for (;;) {
      gsize read = 0, written = 0;
      GConverterResult r = g_converter_convert(G_CONVERTER(zlib), in, left, buffer, sizeof buffer,
                                               last ? G_CONVERTER_INPUT_AT_END : G_CONVERTER_NO_FLAGS, &read,
                                               &written, nullptr);
      out.append(buffer, written);
      in += read;
      left -= read;
      if (r == G_CONVERTER_FINISHED || r == G_CONVERTER_ERROR || (left == 0 && !last)) break;
    }
    block.clear();
    if (last) break;
  }
  g_object_unref(zlib);
  return out;
}

std::uint32_t crc32_of(const std::string& bytes) {
  std::uint32_t crc = 0xFFFFFFFFu;
  for (unsigned char byte : bytes) {
    crc ^= byte;
    // The subtraction gives all ones when the low bit is set and zero otherwise, so the polynomial
    // is applied without a branch.
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

// High byte first, as PNG stores its numbers: 48 becomes 00 00 00 30 in hexadecimal.
std::string be32(std::uint32_t v) {
  return {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
}

std::string chunk(const std::string& kind, const std::string& data) {
  // The checksum covers the kind and the data, while the length counts the data alone.
  std::uint32_t crc = crc32_of(kind + data);
  return be32(static_cast<std::uint32_t>(data.size())) + kind + data + be32(crc);
}

// A complete, valid PNG of one colour: grey at one bit per pixel keeps a
// huge one small in bytes (30000² is about 110 KB).
std::string grey_png(std::uint32_t width, std::uint32_t height) {
  // The length is passed because the literal holds zero bytes, at which a plain conversion would
  // stop.
  std::string header = be32(width) + be32(height) + std::string("\x01\x00\x00\x00\x00", 5);
  // One filter byte, then the pixels rounded up to whole bytes: a width of 30000 gives 1 + 3750 =
  // 3751 bytes a row.
  std::string row(1 + (width + 7) / 8, '\0');
  return "\x89PNG\r\n\x1a\n" + chunk("IHDR", header) +
         chunk("IDAT", compressed(height, row, G_ZLIB_COMPRESSOR_FORMAT_ZLIB)) + chunk("IEND", "");
}

// The padding sits inside an XML comment, so the file grows while the drawing stays 16 by 8.
std::string svg(std::size_t padding = 0) {
  return R"(<svg xmlns="http://www.w3.org/2000/svg" width="16" height="8"><!--)" + std::string(padding, ' ') +
         R"(--><rect width="16" height="8" fill="#2080f0"/></svg>)";
}

struct Size {
  int width, height;
  bool operator==(const Size&) const = default;
};

Size png_size(const std::string& png) {
  auto at = [&](std::size_t i) { return static_cast<unsigned char>(png.at(i)); };
  // The width starts at byte 16, after the 8-byte signature and the first chunk's 4-byte length
  // and 4-byte kind.
  return {int(at(16) << 24 | at(17) << 16 | at(18) << 8 | at(19)), int(at(20) << 24 | at(21) << 16 | at(22) << 8 | at(23))};
}

TEST(IconFile, SmallImagesAreDrawnAtTheSizeAsked) {
  TempDir dir;
  dir.write("grey.png", grey_png(48, 48));
  dir.write("wide.svg", svg());
  dir.write("wide.svgz", compressed(1, svg(), G_ZLIB_COMPRESSOR_FORMAT_GZIP));
  dir.write("named-png.svg", grey_png(16, 16));  // the content decides, not the name
  const std::pair<const char*, Size> cases[] = {
      {"grey.png", {32, 32}}, {"wide.svg", {32, 16}}, {"wide.svgz", {32, 16}}, {"named-png.svg", {32, 32}}};
  // The longer side becomes 32 and the other follows in proportion: 48 by 48 shrinks to 32 by 32,
  // 16 by 8 grows to 32 by 16.
  for (const auto& [name, size] : cases) {
    auto png = icon_png_from_file((dir.path() / name).string(), 32);
    ASSERT_TRUE(png) << name << ": " << png.error();
    EXPECT_EQ(png_size(*png), size) << name;
  }
}

// Each of these froze the bar, or would have: they give the generic icon,
// and nothing is decoded.
TEST(IconFile, HostileFilesAreRefusedBeforeDecoding) {
  TempDir dir;
  ASSERT_EQ(::mkfifo((dir.path() / "fifo.png").c_str(), 0600), 0);
  fs::create_symlink(dir.path() / "fifo.png", dir.path() / "link.png");
  fs::create_directory(dir.path() / "folder.png");
  dir.write("huge.png", grey_png(30000, 30000));
  dir.write("wide.png", grey_png(kMaxIconSide + 1, 1));
  dir.write("big.svg", svg(kMaxSvgIconBytes));
  // The spaces compress to very little, so the limit has to hold for the expanded text and not
  // just for the bytes on disk.
  dir.write("bomb.svgz", compressed(1, svg(kMaxSvgIconBytes), G_ZLIB_COMPRESSOR_FORMAT_GZIP));
  dir.write("long.png", grey_png(16, 16) + std::string(kMaxIconFileBytes, '\0'));
  dir.write("huge.xpm", "/* XPM */\nstatic char *x[] = {\n\"30000 30000 1 1\",\n\"a c #000000\",\n};\n");
  dir.write("text.png", "not an image");
  struct Case {
    const char* name;
    const char* error;
  };
  const Case cases[] = {
      {"fifo.png", "icône illisible"},         {"link.png", "icône illisible"},
      {"folder.png", "icône illisible"},       {"huge.png", "icône trop grande"},
      {"wide.png", "icône trop grande"},       {"big.svg", "icône trop grande"},
      {"bomb.svgz", "icône trop grande"},      {"long.png", "icône illisible"},
      {"huge.xpm", "icône trop grande"},       {"text.png", "format d'icône inconnu"},
  };
  for (const auto& c : cases) {
    // A plain open of a FIFO for reading waits for a writer, so a reader that did this would hang
    // the test instead of failing it.
    auto png = unblocked((dir.path() / "fifo.png").string(),
                         [&] { return icon_png_from_file((dir.path() / c.name).string(), 32); });
    ASSERT_FALSE(png) << c.name;
    EXPECT_EQ(png.error(), c.error) << c.name;
  }
  // The huge PNG is valid: refused for its size alone.
  dir.write("same-kind.png", grey_png(kMaxIconSide, 1));
  // The side limit is inclusive: kMaxIconSide is drawn, while wide.png, one pixel wider, was
  // refused above.
  EXPECT_TRUE(icon_png_from_file((dir.path() / "same-kind.png").string(), 32));
}

TEST(IconFile, ImagesOfAKnownTypeNeedNoGuess) {
  auto image = image_of_type(grey_png(4, 2), "png");
  ASSERT_TRUE(image) << image.error();
  EXPECT_EQ(gdk_pixbuf_get_width(image->get()), 4);
  EXPECT_FALSE(image_of_type("not a png", "png"));
}

} // namespace
