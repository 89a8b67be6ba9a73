"""Checks an installed tree (staged under a DESTDIR, prefix /usr) and the
Debian package: every file the desktop, man and the shells need is there,
the desktop's own validators and lintian accept them, and the package
installed into a scratch root puts them where each of them looks.

    check_install.py STAGE PACKAGE.deb
"""
import configparser
import os
import re
import subprocess
import sys
import tempfile
import unittest
import xml.etree.ElementTree as ET
from pathlib import Path

STAGE = None
PACKAGE = None
HERE = Path(__file__).resolve().parent
ROOT = HERE.parent.parent

APP_ID = "org.pellix.Toolbar"
SITE = "https://pellix.app/"
SIZES = (16, 24, 32, 48, 64, 128, 256, 512)
# The page's languages besides English.
LANGS = sorted(["ar", "de", "es", "fr", "hi", "id", "it", "ja", "ko", "nl", "pl", "pt", "ru", "tr", "vi", "zh_CN"])
OPTIONS = ["--show", "--hide", "--toggle", "--focus", "--quit", "--autostart", "--version", "--help"]
BASH_COMPLETION = "usr/share/bash-completion/completions/pellix-toolbar"
ZSH_COMPLETION = "usr/share/zsh/vendor-completions/_pellix-toolbar"
FISH_COMPLETION = "usr/share/fish/vendor_completions.d/pellix-toolbar.fish"
MAN_PAGE = "usr/share/man/man1/pellix-toolbar.1.gz"
# The calculator's helper program, where the program looks for it from /usr/bin.
CALCULATOR_HELPER = "usr/lib/pellix-toolbar/pellix-calculator"
FILES = [
    "usr/bin/pellix-toolbar",
    CALCULATOR_HELPER,
    MAN_PAGE,
    "usr/share/doc/pellix-toolbar/copyright",
    "usr/share/doc/pellix-toolbar/changelog.gz",
    BASH_COMPLETION,
    ZSH_COMPLETION,
    FISH_COMPLETION,
    f"usr/share/applications/{APP_ID}.desktop",
    f"usr/share/dbus-1/services/{APP_ID}.service",
    f"usr/share/metainfo/{APP_ID}.metainfo.xml",
    f"usr/share/icons/hicolor/scalable/apps/{APP_ID}.svg",
    f"usr/share/icons/hicolor/symbolic/apps/{APP_ID}-symbolic.svg",
    *[f"usr/share/icons/hicolor/{s}x{s}/apps/{APP_ID}.png" for s in SIZES],
]


def run(*argv, **kwargs):
    return subprocess.run(argv, capture_output=True, text=True, timeout=120, **kwargs)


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
        for key in ("GenericName", "Comment", "Keywords"):
            langs = sorted(k[len(key) + 1:-1] for k in entry if k.startswith(key + "["))
            self.assertEqual(langs, LANGS, key)

    def test_desktop_actions_call_the_running_bar(self):
        entry = key_file(STAGE / f"usr/share/applications/{APP_ID}.desktop")
        self.assertEqual(entry["Desktop Entry"]["Actions"], "show;focus;quit;")
        for action in ("show", "focus", "quit"):
            group = entry[f"Desktop Action {action}"]
            # D-Bus activation calls the application's action of this id; Exec
            # is for desktops that start programs themselves.
            self.assertEqual(group["Exec"], f"/usr/bin/pellix-toolbar --{action}")
            langs = sorted(k[5:-1] for k in group if k.startswith("Name["))
            self.assertEqual(langs, LANGS, action)

    def test_activation_service_starts_the_installed_program(self):
        service = key_file(STAGE / f"usr/share/dbus-1/services/{APP_ID}.service")["D-BUS Service"]
        self.assertEqual(service["Name"], APP_ID)
        self.assertEqual(service["Exec"], "/usr/bin/pellix-toolbar --gapplication-service")

    def test_metainfo(self):
        path = STAGE / f"usr/share/metainfo/{APP_ID}.metainfo.xml"
        checked = run("appstreamcli", "validate", "--no-net", "--pedantic", "--no-color", str(path))
        self.assertEqual(checked.returncode, 0, checked.stdout + checked.stderr)
        reported = set(re.findall(r"^[EWIP]: [^:]+:\d*:? ?([a-z-]+)", checked.stdout, re.M))
        # The identifier is the application's name on the bus, kept as it is;
        # Debian 12's validator predates the <developer> element (its
        # <developer_name> is given as well).
        self.assertLessEqual(reported, {"cid-contains-uppercase-letter", "unknown-tag"}, checked.stdout)

        root = ET.parse(path).getroot()
        lang = "{http://www.w3.org/XML/1998/namespace}lang"
        self.assertEqual(root.findtext("project_license"), "MIT")
        self.assertEqual(root.findtext("metadata_license"), "CC0-1.0")
        self.assertTrue(root.find("developer").get("id"))
        self.assertTrue(root.findtext("developer/name"))
        self.assertEqual(sorted(c.text for c in root.findall("supports/control")), ["keyboard", "pointing"])
        urls = {u.get("type"): u.text for u in root.findall("url")}
        self.assertEqual(sorted(urls), ["bugtracker", "help", "homepage"])
        for url in urls.values():
            self.assertTrue(url.startswith(SITE), url)
        self.assertEqual(sorted(e.get(lang) for e in root.findall("summary") if e.get(lang)), LANGS)
        paragraphs = root.findall("description/p")
        english = [p for p in paragraphs if not p.get(lang)]
        for language in LANGS:
            self.assertEqual(len([p for p in paragraphs if p.get(lang) == language]), len(english), language)
        # Each screenshot is one of data/screenshots/, at the address where the site publishes that folder.
        images = root.findall("screenshots/screenshot/image")
        self.assertTrue(images)
        for image in images:
            name = image.text.removeprefix(SITE + "screenshots/")
            self.assertNotEqual(name, image.text, image.text)
            facts = run("file", "-b", str(ROOT / "data" / "screenshots" / name)).stdout
            self.assertIn(f"PNG image data, {image.get('width')} x {image.get('height')}", facts)

    def test_manual_page_renders(self):
        shown = run("man", "--warnings", "-l", str(STAGE / MAN_PAGE), env={**os.environ, "MANWIDTH": "80",
                                                                             "LC_ALL": "C.UTF-8"})
        self.assertEqual((shown.returncode, shown.stderr), (0, ""))
        self.assertIn("pellix-toolbar - search-and-launch bar", shown.stdout)
        for option in OPTIONS:
            self.assertIn(option, shown.stdout.replace("\u2010", "-"))
        self.assertIn(SITE, shown.stdout)


class Completions(unittest.TestCase):
    """Each file loads in its shell and offers --toggle for --t."""

    def test_bash(self):
        path = STAGE / BASH_COMPLETION
        self.assertEqual(run("bash", "-n", str(path)).returncode, 0)
        script = (f"source {path}; COMP_WORDS=(pellix-toolbar --t); COMP_CWORD=1; _pellix_toolbar;"
                  " printf '%s\\n' \"${COMPREPLY[@]}\"; complete -p pellix-toolbar")
        done = run("bash", "--norc", "-c", script)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertEqual(done.stdout.splitlines()[0], "--toggle")
        self.assertIn("complete -F _pellix_toolbar pellix-toolbar", done.stdout)

    def test_zsh(self):
        path = STAGE / ZSH_COMPLETION
        self.assertEqual(run("zsh", "-n", str(path)).returncode, 0)
        offered = run("zsh", "-f", str(HERE / "complete.zsh"), str(path.parent), "pellix-toolbar --t").stdout
        self.assertEqual(set(offered.split()), {"MATCH", "--toggle"}, offered)

    def test_fish(self):
        path = STAGE / FISH_COMPLETION
        self.assertEqual(run("fish", "--no-config", "-n", str(path)).returncode, 0)
        offered = run("fish", "--no-config", "-c", f"source {path}; complete -C 'pellix-toolbar --t'").stdout
        self.assertEqual([line.split("\t")[0] for line in offered.splitlines()], ["--toggle"])

    def test_every_option_in_each(self):
        for name in (BASH_COMPLETION, ZSH_COMPLETION, FISH_COMPLETION):
            text = (STAGE / name).read_text()
            for option in OPTIONS:
                self.assertRegex(text, r"(--|-l )" + option[2:] + r"\b", f"{option} in {name}")


FIND_IN_DATA_DIRS = """
import sys
from gi.repository import GLib
for name in sys.argv[1:]:
    entry = GLib.KeyFile()
    print(entry.load_from_data_dirs(name, GLib.KeyFileFlags.NONE)[1])
    if name.endswith(".desktop"):
        print(*entry.get_string_list("Desktop Entry", "Actions"))
"""


class Package(unittest.TestCase):
    def test_lintian_finds_no_error_or_warning(self):
        checked = run("lintian", "--fail-on", "error,warning", "--display-level", ">=warning",
                      "--show-overrides", str(PACKAGE))
        self.assertEqual(checked.returncode, 0, checked.stdout + checked.stderr)
        # Overridden tags are shown with "O:"; nothing above that is tolerated.
        self.assertEqual([line for line in checked.stdout.splitlines() if line[:2] in ("E:", "W:")], [])

    def test_program_is_stripped_and_hardened(self):
        with tempfile.TemporaryDirectory() as scratch:
            self.assertEqual(run("dpkg-deb", "-x", str(PACKAGE), scratch).returncode, 0)
            program = f"{scratch}/usr/bin/pellix-toolbar"
            self.assertIn(", stripped", run("file", "-b", program).stdout)
            helper = f"{scratch}/{CALCULATOR_HELPER}"
            self.assertIn(", stripped", run("file", "-b", helper).stdout)
            self.assertIn("GNU_RELRO", run("readelf", "-l", "-W", helper).stdout)
            self.assertTrue(os.access(helper, os.X_OK))
            # The program links no calculator: its helper runs apart, started on first use.
            self.assertNotIn("qalculate", run("readelf", "-d", "-W", program).stdout)
            self.assertIn("libqalculate", run("readelf", "-d", "-W", helper).stdout)
            dynamic = run("readelf", "-d", "-W", program).stdout
            self.assertRegex(dynamic, r"FLAGS.*\bBIND_NOW\b|FLAGS_1.*\bNOW\b")
            self.assertIn("GNU_RELRO", run("readelf", "-l", "-W", program).stdout)
            # Fortified C library calls, and the stack protector's check.
            symbols = run("readelf", "--dyn-syms", "-W", program).stdout
            self.assertRegex(symbols, r"__\w+_chk\b")
            self.assertIn("__stack_chk_fail", symbols)

    def test_installed_into_a_scratch_root_files_are_where_each_reader_looks(self):
        with tempfile.TemporaryDirectory() as root:
            for d in ("var/lib/dpkg/info", "var/lib/dpkg/updates"):
                os.makedirs(f"{root}/{d}")
            Path(f"{root}/var/lib/dpkg/status").touch()
            installed = run("dpkg", f"--root={root}", "--force-depends", "--force-script-chrootless",
                            "--force-not-root", "--no-triggers", "-i", str(PACKAGE))
            self.assertEqual(installed.returncode, 0, installed.stdout + installed.stderr)
            share = f"{root}/usr/share"
            # The menu entry (with its actions) and the activation service, each
            # found by GLib's search of the XDG data folders, as menus and the
            # bus look. (GIO's application lookup would also want the program
            # itself at /usr/bin/pellix-toolbar on this machine.)
            found = run("/usr/bin/python3", "-c", FIND_IN_DATA_DIRS, f"applications/{APP_ID}.desktop",
                        f"dbus-1/services/{APP_ID}.service",
                        env={**os.environ, "XDG_DATA_HOME": f"{root}/nowhere", "XDG_DATA_DIRS": share})
            self.assertEqual(found.stdout.split(), [f"{share}/applications/{APP_ID}.desktop", "show", "focus", "quit",
                                                    f"{share}/dbus-1/services/{APP_ID}.service"], found.stderr)
            # man, through its own search path.
            where = run("man", "-w", "pellix-toolbar", env={**os.environ, "MANPATH": f"{share}/man"})
            self.assertEqual(where.stdout.strip(), f"{share}/man/man1/pellix-toolbar.1.gz", where.stderr)
            # Each shell's own completion folders, as the shells installed here name them under /usr.
            bash_dir = run("pkg-config", "--variable=completionsdir", "bash-completion").stdout.strip()
            self.assertTrue(Path(root + bash_dir, "pellix-toolbar").is_file(), bash_dir)
            fpath = run("zsh", "-f", "-c", "print -l $fpath").stdout.split()
            self.assertIn("/" + str(Path(ZSH_COMPLETION).parent), fpath)
            # fish sets its search path from its own configuration (the user's is left out).
            fish_path = run("fish", "-c", "printf '%s\\n' $fish_complete_path",
                            env={**os.environ, "XDG_CONFIG_HOME": f"{root}/nowhere"}).stdout.split()
            self.assertIn("/" + str(Path(FISH_COMPLETION).parent), fish_path)
            for name in FILES:
                self.assertTrue(Path(root, name).is_file(), name)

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
        self.assertEqual((field("Section"), field("Priority")), ("utils", "optional"))
        depends = field("Depends")
        # From the libraries the program links against.
        for library in ("libgtk-3-0", "libwebkit2gtk-4.1-0", "libcurl4", "libc6", "libqalculate22"):
            self.assertIn(library, depends)
        # Opened at run time: only a recommendation.
        self.assertIn("libayatana-appindicator3-1", field("Recommends"))
        self.assertNotIn("appindicator", depends)


if __name__ == "__main__":
    STAGE = Path(sys.argv[1]).resolve()
    PACKAGE = Path(sys.argv[2]).resolve()
    sys.argv[1:] = []
    unittest.main(verbosity=2)
