#!/usr/bin/env bash
# Renders the software centre's screenshots into data/screenshots/ with the
# page's own screenshot script; the site publishes that folder as
# https://pellix.app/screenshots/ (the addresses in the metainfo).
#   tools/screenshots.sh        (needs Xvfb, python3-gi, WebKitGTK, ImageMagick)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
scenes=$(mktemp -d)
trap 'rm -rf "$scenes"' EXIT
xvfb-run -a -s "-screen 0 1920x1080x24" /usr/bin/python3 "$root/tests/e2e/page_screenshots.py" "$scenes" >/dev/null
mkdir -p "$root/data/screenshots"
# Without metadata (time stamps): the same scene gives the same file.
convert "$scenes/page-bar-dark-0.png" -strip "$root/data/screenshots/bar.png"
convert "$scenes/page-settings-metainfo.png" -strip "$root/data/screenshots/settings.png"
identify "$root"/data/screenshots/*.png
