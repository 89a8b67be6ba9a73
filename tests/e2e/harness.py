"""What the end-to-end tests drive: the real binary on the private desktop
of desktop.py, reached through its automation socket and looked at from the
X server."""
import json
import os
import re
import subprocess
import tempfile
from pathlib import Path

import desktop
from desktop import Automation, Desktop, Program, descendants, wait_for  # noqa: F401  (the tests import wait_for from here)

BINARY = None  # set by run.py
APP_ID = "org.pellix.Toolbar"
A11Y_BUS = "org.a11y.Bus"


class Session(Desktop):
    """The desktop that a run's tests share (one per job of run.py), with an
    accessibility bus as a desktop session has: launched here, in a runtime
    folder of its own, never on demand (see PRIVATE_BUS_CONFIG)."""

    def __init__(self):
        super().__init__(prefix="pellix-e2e-")
        self.private_bus_config = Path(self.dir) / "private-bus.conf"
        self.private_bus_config.write_text(PRIVATE_BUS_CONFIG)
        runtime = tempfile.mkdtemp(prefix="a11y-", dir=self.dir)
        os.chmod(runtime, 0o700)
        # Launched at once, as a desktop session starts it, not on the first
        # program's request: its address is on the root window before any
        # program looks there.
        self.spawn(["/usr/libexec/at-spi-bus-launcher", "--launch-immediately"],
                   env={**self.env, "XDG_RUNTIME_DIR": runtime}, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        wait_for(lambda: name_owned(self.env["DBUS_SESSION_BUS_ADDRESS"], A11Y_BUS)
                 and "unix:" in self.x("xprop", "-root", "AT_SPI_BUS").stdout, 10, what="the accessibility bus")


SESSION = None


def name_owned(bus_address, name=APP_ID):
    """Whether `name` has an owner on the bus at `bus_address`."""
    out = subprocess.run(["gdbus", "call", "--address", bus_address, "--dest", "org.freedesktop.DBus",
                          "--object-path", "/org/freedesktop/DBus", "--method", "org.freedesktop.DBus.NameHasOwner",
                          name], capture_output=True, text=True, timeout=10).stdout
    return "true" in out


# A session bus that starts no service when asked for one: on the standard
# one, a page's first focus would start an accessibility bus (its socket
# under the home folder), which writes its address on the display's root
# window over the desktop's own, and a desktop portal would start when a
# test wants none there.
PRIVATE_BUS_CONFIG = """<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <keep_umask/>
  <listen>unix:tmpdir=/tmp</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
"""


def private_bus():
    """A session bus of its own, with nobody on it (no tray watcher) and no
    service to start: (address, process); it ends with the desktop."""
    bus = SESSION.spawn(["dbus-daemon", f"--config-file={SESSION.private_bus_config}", "--nofork", "--print-address=1"],
                        stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    return bus.stdout.readline().strip(), bus


def stand_in(test, script, log, *args, bus=None):
    """A D-Bus stand-in (desktop.stand_in) on the session's bus, or the one at
    `bus`, for the length of `test`."""
    env = {**SESSION.env, **({"DBUS_SESSION_BUS_ADDRESS": bus} if bus else {})}
    proc = desktop.stand_in(script, log, *args, env=env)
    test.addCleanup(lambda: (proc.terminate(), proc.wait(5)))
    return proc


def web_processes(app):
    return [p for p, name in descendants(app.pid).items() if name.startswith("WebKitWebProces")]


class App(Program):
    """One run of the real binary, with its own folders, PATH and sockets.

    Its xdg-open only writes down what it was asked to open (see opened()).
    The program is one instance per session bus: the tests share the bus, so
    each App waits until the one before it has left the bus, and a second
    start of the same program is launch(), not another App.

    It starts as at login, without the splash (about 3 s of each start, and
    CPU taken from the bar's page), unless `splash` is asked for: only the
    tests of the splash and its hand-over need it."""

    def __init__(self, home=None, env=None, args=(), desktop=None, splash=False):
        desktop = desktop or SESSION
        if not splash and "--autostart" not in args:
            args = ["--autostart", *args]
        home = Path(home) if home else Path(tempfile.mkdtemp(prefix="home-", dir=desktop.dir))
        self.record = home / "xdg-open.log"
        self.socket_path = str(home / "runtime" / "automation.sock")
        if os.path.exists(self.socket_path):
            os.unlink(self.socket_path)
        self._auto = None
        bus = (env or {}).get("DBUS_SESSION_BUS_ADDRESS", desktop.env["DBUS_SESSION_BUS_ADDRESS"])
        wait_for(lambda: not name_owned(bus), 15, step=0.1, what="the previous instance gone from the bus")
        # The page's texts are compared in French: a French desktop, unless
        # a test gives a locale of its own (LANGUAGE wins over LANG).
        super().__init__(desktop, [str(BINARY), *args], home=home,
                         env={"PELLIX_AUTOMATION_SOCKET": self.socket_path, "LANGUAGE": "fr", **(env or {})},
                         # A setting of the bar's own environment that reached it is written down too.
                         xdg_open=f'printf "%s\\n" "$*" >> "{self.record}"; '
                                  f'[ -z "${{Malloc+x}}" ] || printf "env Malloc=%s\\n" "$Malloc" >> "{self.record}"; '
                                  f'[ -z "${{GDK_GL+x}}" ] || printf "env GDK_GL=%s\\n" "$GDK_GL" >> "{self.record}"')

    # --- the page, through the test automation socket ---
    def automation(self, timeout=10):
        if self._auto is None:
            wait_for(lambda: os.path.exists(self.socket_path), 15, what="automation socket")
            self._auto = Automation(self.socket_path, timeout)
        return self._auto

    def js(self, script, window="main", timeout=10):
        return self.automation(timeout).js(script, window)

    def send(self, script, window="main"):
        """Runs a script without waiting for its answer (for requests that end the program)."""
        self.js("return 1", window)
        self._auto.send(script, window)

    def state(self, what, window="main"):
        """The window's own state, read by the program, not its page (see Automation.state)."""
        return self.automation().state(what, window)

    def invoke(self, command, args=None, window="main"):
        """Calls a host command from the page; answers ("ok", value) or ("error", text)."""
        script = ("try { return ['ok', await window.__PELLIX__.invoke(%s, %s)]; }"
                  " catch (e) { return ['error', e && typeof e.message === 'string' ? e.message : e]; }"
                  ) % (json.dumps(command), json.dumps(args or {}))
        return tuple(self.js(script, window))

    def failure(self, command, args=None, window="main"):
        """A host command's error as the page gets it, {"code", "message"}; None when it answers."""
        script = ("try { await window.__PELLIX__.invoke(%s, %s); return null; }"
                  " catch (e) { return {code: e && e.code, message: e && e.message}; }"
                  ) % (json.dumps(command), json.dumps(args or {}))
        return self.js(script, window)

    def center_of(self, selector, window="main"):
        """Screen coordinates of an element's centre in one of our windows."""
        script = ("const r = document.querySelector(%s).getBoundingClientRect();"
                  " return [r.left + r.width / 2, r.top + r.height / 2, innerWidth, innerHeight]" % json.dumps(selector))

        def settled():
            # The X server's answer, and the page's layout after a window's
            # new shape, can each lag behind a busy machine: wait until the
            # page is laid out in the window's shape (its proportions, so that
            # a zoomed page agrees too).
            g = self.geometry(window)
            x, y, width, height = self.js(script, window)
            if g and height and g["height"] and abs(width / height - g["width"] / g["height"]) <= 0.02 * g["width"] / g["height"]:
                return g, (x, y), g["width"] / width
            return None
        # A page enlarged by the desktop's text scaling has pixels larger than the screen's.
        g, (x, y), scale = wait_for(settled, 5, what=f"{window} window and its page's layout")
        return int(g["x"] + x * scale), int(g["y"] + y * scale)

    def click(self, selector, window="main"):
        """A real pointer click on an element, through the X server."""
        x, y = self.center_of(selector, window)
        SESSION.pointer_to(x, y)
        SESSION.x("xdotool", "click", "1")

    def launch(self, *args, timeout=20):
        """Starts the program again in this one's environment, as a user or a key binding would; waits for it."""
        return subprocess.run([str(BINARY), *args], env=self.env, capture_output=True, text=True, timeout=timeout)

    def wait_page_ready(self, timeout=15):
        return wait_for(lambda: self._try(lambda: self.js("return document.readyState === 'complete' && !!window.__PELLIX__")),
                        timeout, what="bar page")

    @staticmethod
    def _try(f):
        try:
            return f()
        except Exception:
            return False

    # --- windows, seen from the X server ---
    def window_id(self, role):
        def find():
            out = SESSION.x("xdotool", "search", "--all", "--pid", str(self.proc.pid), "--name", "Pellix Toolbar").stdout
            for wid in out.split():
                if f'WM_WINDOW_ROLE(STRING) = "{role}"' in SESSION.x("xprop", "-id", wid, "WM_WINDOW_ROLE").stdout:
                    return wid
            return None
        return find()

    def geometry(self, role):
        wid = self.window_id(role)
        if wid is None:
            return None
        out = SESSION.x("xwininfo", "-id", wid).stdout
        if not out:
            return None

        def field(name):
            return re.search(rf"{name}:\s+(-?\d+|\w+)", out).group(1)
        return {"x": int(field("Absolute upper-left X")), "y": int(field("Absolute upper-left Y")),
                "width": int(field("Width")), "height": int(field("Height")),
                "mapped": field("Map State") == "IsViewable", "id": wid}

    def mapped(self, role):
        g = self.geometry(role)
        return bool(g and g["mapped"])

    def wm_state(self, role):
        wid = self.window_id(role)
        return SESSION.x("xprop", "-id", wid, "_NET_WM_STATE", "_MOTIF_WM_HINTS").stdout if wid else ""

    def opened(self):
        return self.record.read_text().splitlines() if self.record.exists() else []

    def wait_exit(self, timeout=10):
        try:
            return self.proc.wait(timeout)
        except subprocess.TimeoutExpired:
            return None

    def stop(self):
        if self._auto:
            self._auto.close()
            self._auto = None
        super().stop(grace=5)
