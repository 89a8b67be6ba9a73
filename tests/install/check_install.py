"""Checks an installed tree (staged under a DESTDIR, prefix /usr) and the
Debian package: every file the desktop needs is there, and the desktop's own
validators accept them.

    check_install.py STAGE PACKAGE.deb
"""
import configparser
import subprocess
import sys
import unittest
from pathlib import Path

STAGE = None
PACKAGE = None

APP_ID = "org.pellix.Toolbar"
SIZES = (16, 24, 32, 48, 64, 128, 256, 512)
FILES = [
    "usr/bin/pellix-toolbar",
    f"usr/share/applications/{APP_ID}.desktop",
    f"usr/share/dbus-1/services/{APP_ID}.service",
    f"usr/share/metainfo/{APP_ID}.metainfo.xml",
    f"usr/share/icons/hicolor/scalable/apps/{APP_ID}.svg",
    *[f"usr/share/icons/hicolor/{s}x{s}/apps/{APP_ID}.png" for s in SIZES],
]


def run(*argv):
    return subprocess.run(argv, capture_output=True, text=True, timeout=60)


def key_file(path):
    parser = configparser.ConfigParser(interpolation=None, strict=True)
    parser.optionxform = str  # keys are case-sensitive
    parser.read(path, encoding="utf-8")
    return parser


class InstalledTree(unittest.TestCase):
    def test_every_file_and_nothing_else(self):
        present = sorted(str(p.relative_to(STAGE)) for p in STAGE.rglob("*") if p.is_file())
        self.assertEqual(present, sorted(FILES))
        self.assertTrue((STAGE / "usr/bin/pellix-toolbar").stat().st_mode & 0o111, "the program is executable")

    def test_icons_have_their_sizes(self):
        for s in SIZES:
            out = run("file", "-b", str(STAGE / f"usr/share/icons/hicolor/{s}x{s}/apps/{APP_ID}.png")).stdout
            self.assertIn(f"PNG image data, {s} x {s}", out)
        self.assertIn("SVG", run("file", "-b", str(STAGE / f"usr/share/icons/hicolor/scalable/apps/{APP_ID}.svg")).stdout)

    def test_desktop_entry(self):
        path = STAGE / f"usr/share/applications/{APP_ID}.desktop"
        checked = run("desktop-file-validate", str(path))
        self.assertEqual((checked.returncode, checked.stdout + checked.stderr), (0, ""))
        entry = key_file(path)["Desktop Entry"]
        self.assertEqual(entry["Name"], "Pellix Toolbar")
        self.assertEqual(entry["Exec"], "/usr/bin/pellix-toolbar")
        self.assertEqual(entry["Icon"], APP_ID)
        self.assertEqual(entry["DBusActivatable"], "true")
        # The bar window's WM_CLASS class part (the end-to-end tests read it from the window).
        self.assertEqual(entry["StartupWMClass"], APP_ID)
        for key in ("GenericName", "Comment"):
            langs = sorted(k[len(key) + 1:-1] for k in entry if k.startswith(key + "["))
            self.assertEqual(langs, sorted(["ar", "de", "es", "fr", "hi", "id", "it", "ja", "ko", "nl", "pl", "pt",
                                            "ru", "tr", "vi", "zh_CN"]), key)

    def test_activation_service_starts_the_installed_program(self):
        service = key_file(STAGE / f"usr/share/dbus-1/services/{APP_ID}.service")["D-BUS Service"]
        self.assertEqual(service["Name"], APP_ID)
        self.assertEqual(service["Exec"], "/usr/bin/pellix-toolbar --gapplication-service")

    def test_metainfo(self):
        checked = run("appstreamcli", "validate", "--no-net", "--pedantic",
                      str(STAGE / f"usr/share/metainfo/{APP_ID}.metainfo.xml"))
        self.assertEqual(checked.returncode, 0, checked.stdout + checked.stderr)


class Package(unittest.TestCase):
    def test_contents_are_the_installed_tree(self):
        listing = run("dpkg-deb", "-c", str(PACKAGE))
        self.assertEqual(listing.returncode, 0, listing.stderr)
        files = sorted(line.split()[-1].lstrip(".").lstrip("/") for line in listing.stdout.splitlines()
                       if not line.startswith("d"))
        self.assertEqual(files, sorted(FILES))

    def test_control_fields(self):
        def field(name):
            return run("dpkg-deb", "-f", str(PACKAGE), name).stdout.strip()
        self.assertEqual(field("Package"), "pellix-toolbar")
        self.assertEqual(field("Version"), "1.0.0")
        depends = field("Depends")
        # From the libraries the program links against.
        for library in ("libgtk-3-0", "libwebkit2gtk-4.1-0", "libcurl4", "libc6"):
            self.assertIn(library, depends)
        # Opened at run time: only a recommendation.
        self.assertIn("libayatana-appindicator3-1", field("Recommends"))
        self.assertNotIn("appindicator", depends)


if __name__ == "__main__":
    STAGE = Path(sys.argv[1]).resolve()
    PACKAGE = Path(sys.argv[2]).resolve()
    sys.argv[1:] = []
    unittest.main(verbosity=2)
