#!/usr/bin/env bash
# Regenerates the program's images from the SVG sources in this directory.
# The outputs are committed, so building the program never needs these tools.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/.." && pwd)"

missing=0
for tool in rsvg-convert cwebp; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "make.sh: '$tool' not found (Debian packages: librsvg2-bin for rsvg-convert, webp for cwebp)" >&2
    missing=1
  fi
done
[ "$missing" -eq 0 ] || exit 1

tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT

# Logo: shown at 34, 38 and 96 CSS px, up to 2x, so 256 px leaves headroom.
rsvg-convert --width 256 --height 256 --format png \
  "$here/logo.svg" --output "$root/ui/assets/logo.png"

# Window and tray icon: drawn on the 32 px grid, rendered 1:1.
rsvg-convert --width 32 --height 32 --format png \
  "$here/icon-32.svg" --output "$root/src/host/icon-32.png"

# The desktop's icon (application menu, docks, the package): the 32 px
# drawing up to its own size, where whole pixels keep the "P" sharp, the logo
# above; the logo itself as the scalable one.
icons="$root/data/icons/hicolor"
for size in 16 24 32 48 64 128 256 512; do
  source="$here/logo.svg"
  [ "$size" -le 32 ] && source="$here/icon-32.svg"
  mkdir -p "$icons/${size}x${size}/apps"
  rsvg-convert --width "$size" --height "$size" --format png \
    "$source" --output "$icons/${size}x${size}/apps/org.pellix.Toolbar.png"
done
mkdir -p "$icons/scalable/apps"
cp "$here/logo.svg" "$icons/scalable/apps/org.pellix.Toolbar.svg"

# Raster flags: 24 x 16 on screen, rendered at 2x and stored lossless.
mkdir -p "$root/ui/assets/flags"
for code in fr en es de pt zh hi ar ru id ja it tr ko; do
  rsvg-convert --width 48 --height 32 --format png \
    "$here/flags/$code.svg" --output "$tmp/$code.png"
  cwebp -quiet -lossless -exact -z 9 "$tmp/$code.png" -o "$root/ui/assets/flags/$code.webp"
done

# These three are served as SVG as they are.
for code in nl pl vi; do
  cp "$here/flags/$code.svg" "$root/ui/assets/flags/$code.svg"
done

echo "make.sh: images written under ui/assets/, src/host/ and data/icons/"
