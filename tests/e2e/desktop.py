"""The private desktop that the end-to-end tests and the benchmarks run the
program on, so both see the same session.

Used by tests/e2e/harness.py (one Desktop shared by every test, one Program
per App) and by bench/whole_program.py (which adds its X event watcher and
loopback weather server, and imports this file by putting tests/e2e/ on
sys.path).

  Desktop     Xvfb, openbox, a private session bus with a tray watcher
              (sni_watcher.py), and the environment that points at them
  WaylandDesktop
              a headless sway beside it, on the same session bus, with a
              virtual pointer and a virtual keyboard held for its whole life,
              wtype for keys and grim for pictures
  Program     one run of a program on that desktop, with its own HOME and
              XDG folders, a stand-in xdg-open first on PATH, and no way out
              of the machine
  Automation  a client of the program's test automation socket
  wait_for    polling with a deadline
  stand_in    one of the D-Bus stand-ins (tray watcher, systemd, portal)
  descendants the processes below a program (WebKit's, say)
"""
import json
import os
import shutil
import signal
import socket
import subprocess
import tempfile
import time
from pathlib import Path

HERE = Path(__file__).resolve().parent
SCREEN = (1920, 1080)
# A loopback port nothing listens on: every proxy points there, so a request
# that would leave the machine fails at once instead.
CLOSED = "http://127.0.0.1:9"


class Timeout(AssertionError):
    """A wait that ran out. An AssertionError, so that a test counts it as a failure."""


def wait_for(predicate, timeout, step=0.05, what="condition"):
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() > deadline:
            raise Timeout(f"timed out after {timeout}s waiting for {what}")
        time.sleep(step)


def stand_in(script, log, *args, env):
    """Starts one of the D-Bus stand-ins beside this file (sni_watcher.py,
    systemd_stub.py, fake_portal.py) on the session bus of `env`, appending
    what it is asked to `log`; returns its process once it owns its name."""
    log = Path(log)
    log.touch()
    proc = subprocess.Popen(["/usr/bin/python3", str(HERE / script), str(log), *args], env=env)
    wait_for(lambda: "READY" in log.read_text() or proc.poll() is not None, 10, what=script)
    if proc.poll() is not None:
        raise RuntimeError(f"{script} ended at its start")
    return proc


def descendants(pid):
    """{pid: command name} of the processes below `pid`."""
    parents = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            stat = Path(f"/proc/{entry}/stat").read_text()
        except OSError:
            continue
        # The command name is in parentheses and may hold spaces.
        name = stat[stat.index("(") + 1:stat.rindex(")")]
        ppid = int(stat[stat.rindex(")") + 2:].split()[1])
        parents[int(entry)] = (ppid, name)
    found, frontier = {}, [pid]
    while frontier:
        parent = frontier.pop()
        for child, (ppid, name) in parents.items():
            if ppid == parent and child not in found:
                found[child] = name
                frontier.append(child)
    return found


class Desktop:
    """One X display with a window manager and one session bus with a tray watcher."""

    def __init__(self, prefix="pellix-desktop-"):
        self.dir = Path(tempfile.mkdtemp(prefix=prefix))
        self.procs = []
        read_fd, write_fd = os.pipe()
        xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_fd), "-screen", "0", f"{SCREEN[0]}x{SCREEN[1]}x24",
                                 "-nolisten", "tcp", "+extension", "RANDR"],
                                pass_fds=(write_fd,), stderr=subprocess.DEVNULL)
        os.close(write_fd)
        self.procs.append(xvfb)
        with os.fdopen(read_fd) as pipe:
            self.display = ":" + pipe.readline().strip()
        # Nothing of the user's own session may leak in.
        self.env = {k: v for k, v in os.environ.items()
                    if k not in ("WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS", "XDG_RUNTIME_DIR")}
        self.env["DISPLAY"] = self.display
        bus = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--print-address=1"],
                               stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        self.procs.append(bus)
        self.env["DBUS_SESSION_BUS_ADDRESS"] = bus.stdout.readline().strip()
        self.spawn(["openbox", "--sm-disable"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        # The watcher appends "<sender> <service>" for each tray item registered.
        self.tray_log = self.dir / "tray.log"
        self.procs.append(stand_in("sni_watcher.py", self.tray_log, env=self.env))
        wait_for(lambda: "window id" in self.x("xprop", "-root", "_NET_SUPPORTING_WM_CHECK").stdout, 10,
                 what="openbox")

    def spawn(self, argv, **popen):
        """Starts a helper of the desktop, in its environment unless given
        another; it ends with the desktop."""
        proc = subprocess.Popen(argv, **{"env": self.env, **popen})
        self.procs.append(proc)
        return proc

    def x(self, *args):
        """Runs a command against the display (xdotool, xprop, ...) and returns its result."""
        return subprocess.run(args, env=self.env, capture_output=True, text=True, timeout=30)

    def pointer_to(self, x, y):
        """Moves the pointer and waits until the X server has it there.
        Not xdotool's --sync: it waits some fifteen seconds for a move that
        is not needed, when the pointer is already at the place."""
        self.x("xdotool", "mousemove", str(x), str(y))
        wait_for(lambda: self.pointer() == (int(x), int(y)), 5, step=0.01, what=f"the pointer at {x},{y}")

    def pointer(self):
        out = self.x("xdotool", "getmouselocation", "--shell").stdout
        where = dict(line.split("=", 1) for line in out.split())
        return int(where["X"]), int(where["Y"])

    def close(self):
        for p in reversed(self.procs):
            if p.poll() is None:
                p.terminate()
                try:
                    p.wait(5)
                except subprocess.TimeoutExpired:
                    p.kill()
                    p.wait()
        shutil.rmtree(self.dir, ignore_errors=True)


class WaylandDesktop:
    """A headless wlroots compositor (sway) with one 1920x1080 output.

    Sway refuses to run as root, so it runs in a user namespace as uid 1000;
    the programs under test connect to its socket by its full path, which
    keeps working whatever XDG_RUNTIME_DIR they are given. `base` is the
    X desktop whose session bus the programs here share."""

    def __init__(self, base, pointer_binary):
        self.base = base
        self.pointer_binary = str(pointer_binary)
        self.dir = Path(tempfile.mkdtemp(prefix="pellix-wayland-"))
        self.runtime = self.dir / "runtime"
        self.runtime.mkdir(mode=0o700)
        config = self.dir / "sway.conf"
        config.write_text(f"output HEADLESS-1 resolution {SCREEN[0]}x{SCREEN[1]} bg #2d5a88 solid_color\n")
        env = {k: v for k, v in base.env.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
        env.update({"XDG_RUNTIME_DIR": str(self.runtime), "WLR_BACKENDS": "headless", "WLR_RENDERER": "pixman",
                    "WLR_LIBINPUT_NO_DEVICES": "1"})
        self.log = open(self.dir / "sway.log", "w")
        self.proc = subprocess.Popen(["unshare", "--user", "--map-user=1000", "--map-group=1000", "sway", "-c",
                                      str(config)], env=env, stdout=self.log, stderr=subprocess.STDOUT)
        socket_path = self.runtime / "wayland-1"
        wait_for(lambda: socket_path.exists() or self.proc.poll() is not None, 15, what="sway")
        if self.proc.poll() is not None:
            raise RuntimeError("sway did not start: " + (self.dir / "sway.log").read_text()[-2000:])
        env.pop("WLR_BACKENDS")
        env["WAYLAND_DISPLAY"] = str(socket_path)
        self.env = env
        self.swaysock = str(wait_for(lambda: next(self.runtime.glob("sway-ipc.*.sock"), None), 10,
                                     what="sway's IPC socket"))
        self.env["SWAYSOCK"] = self.swaysock
        # The seat has no input device of its own, and a client creates its
        # wl_keyboard or wl_pointer only once the seat announces one: input
        # sent by a device that has just appeared reaches no client. So one
        # keyboard (wtype sleeping for a day) and one pointer stay for the
        # desktop's whole life, as on a real seat; wtype's own keyboards and
        # the pointer's gestures then reach clients from their first event.
        self.helpers = [subprocess.Popen(["wtype", "-s", "86400000"], env=self.env)]
        self.pointer_proc = subprocess.Popen([self.pointer_binary], env=self.env, stdin=subprocess.PIPE,
                                             stdout=subprocess.PIPE, text=True)
        self.helpers.append(self.pointer_proc)
        if self.pointer_proc.stdout.readline().strip() != "ready":
            raise RuntimeError("the test pointer did not start")
        wait_for(lambda: self.seat()["capabilities"] & 3 == 3, 10, what="a pointer and a keyboard on the seat")

    def run(self, *args, timeout=30):
        """Runs a Wayland client (grim, wtype, swaymsg...) against the compositor."""
        return subprocess.run(args, env=self.env, capture_output=True, text=True, timeout=timeout)

    def swaymsg(self, *args):
        """A sway command or query; its JSON answer."""
        return json.loads(self.run("swaymsg", "-r", *args).stdout)

    def seat(self):
        return self.swaymsg("-t", "get_seats")[0]

    def outputs(self):
        """The enabled outputs: name -> (x, y, width, height) in layout pixels."""
        return {o["name"]: (o["rect"]["x"], o["rect"]["y"], o["rect"]["width"], o["rect"]["height"])
                for o in self.swaymsg("-t", "get_outputs") if o.get("active")}

    def pointer(self, *steps):
        """Drives the virtual pointer: ("move", x, y) in layout pixels, "press", "release", ("wait", ms)."""
        # Absolute motion spans the layout's bounding box.
        rects = self.outputs().values()
        left, top = min(r[0] for r in rects), min(r[1] for r in rects)
        right, bottom = max(r[0] + r[2] for r in rects), max(r[1] + r[3] for r in rects)
        words = [f"{right - left}x{bottom - top}"]
        for step in steps:
            step = step if isinstance(step, tuple) else (step,)
            if step[0] == "move":
                step = ("move", step[1] - left, step[2] - top)
            words += [str(part) for part in step]
        self.pointer_proc.stdin.write(" ".join(words) + "\n")
        self.pointer_proc.stdin.flush()
        answer = self.pointer_proc.stdout.readline().strip()
        if answer != "ok":
            raise RuntimeError("pointer: " + (answer or "ended"))

    def tree(self):
        return json.loads(self.run("swaymsg", "-t", "get_tree", "-r").stdout)

    def close(self):
        for helper in self.helpers:
            if helper.poll() is None:
                helper.terminate()
                helper.wait(5)
        if self.proc.poll() is None:
            self.proc.terminate()
            try:
                self.proc.wait(5)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
        self.log.close()
        shutil.rmtree(self.dir, ignore_errors=True)


class Program:
    """One run of a program on the desktop, with its own folders under `home`
    (a new one under the desktop's folder unless given, so that a second run
    can find what the first one kept).

    `xdg_open` is the body of the shell script that stands in for xdg-open,
    so that nothing starts a browser. Proxies all point at a closed port;
    only loopback is reached directly, for servers of the caller's own.
    `started_ns` is taken on the monotonic clock right before exec. As a
    context manager, it is stopped when the block ends."""

    def __init__(self, desktop, argv, env=None, home=None, xdg_open="exit 0", stdout=subprocess.PIPE,
                 stderr=subprocess.PIPE):
        self.desktop = desktop
        self.home = Path(home) if home else Path(tempfile.mkdtemp(prefix="home-", dir=desktop.dir))
        for d in ("config", "data", "cache", "runtime", "bin"):
            (self.home / d).mkdir(parents=True, exist_ok=True)
        os.chmod(self.home / "runtime", 0o700)
        opener = self.home / "bin" / "xdg-open"
        opener.write_text("#!/bin/sh\n" + xdg_open + "\n")
        opener.chmod(0o755)
        self.env = dict(desktop.env)
        self.env.update({
            "HOME": str(self.home), "XDG_CONFIG_HOME": str(self.home / "config"),
            "XDG_DATA_HOME": str(self.home / "data"), "XDG_CACHE_HOME": str(self.home / "cache"),
            "XDG_RUNTIME_DIR": str(self.home / "runtime"),
            "PATH": f"{self.home / 'bin'}:{os.environ.get('PATH', '/usr/bin:/bin')}",
            "NO_AT_BRIDGE": "1",
            "http_proxy": CLOSED, "https_proxy": CLOSED, "HTTP_PROXY": CLOSED, "HTTPS_PROXY": CLOSED,
            "ALL_PROXY": CLOSED, "no_proxy": "127.0.0.1", "NO_PROXY": "127.0.0.1",
            "PELLIX_WEATHER_URL": CLOSED,
        })
        if env:
            self.env.update(env)
        self.started_ns = time.monotonic_ns()
        self.started = self.started_ns / 1e9
        self.proc = subprocess.Popen(argv, env=self.env, stdout=stdout, stderr=stderr, text=True)
        self.pid = self.proc.pid

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.stop()

    def stop(self, grace=5):
        """SIGTERM, then SIGKILL if it has not ended after `grace` seconds."""
        if self.proc.poll() is None:
            self.proc.send_signal(signal.SIGTERM)
            try:
                self.proc.wait(grace)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
        for stream in (self.proc.stdout, self.proc.stderr):
            if stream:
                stream.close()


class Automation:
    """The program's test automation socket (PELLIX_AUTOMATION_SOCKET): one
    JSON line each way, a script run in a window's page and its answer."""

    def __init__(self, path, timeout):
        self.sock = socket.socket(socket.AF_UNIX)
        self.sock.settimeout(timeout)
        try:
            self.sock.connect(path)
        except OSError:
            self.sock.close()
            raise
        self.reader = self.sock.makefile("r")

    def send(self, script, window="main"):
        """Sends a script without reading its answer."""
        self.sock.sendall((json.dumps({"window": window, "script": script}) + "\n").encode())

    def js(self, script, window="main"):
        self.send(script, window)
        return self.answer()

    def answer(self):
        """The answer to the last request: its value, or its error raised."""
        line = self.reader.readline()
        if not line:
            raise ConnectionError("the program closed the automation socket")
        answer = json.loads(line)
        if "error" in answer:
            raise RuntimeError(answer["error"])
        return answer.get("ok")

    def state(self, what, window="main"):
        """What the program says of its window itself: "visible" or "on_top"."""
        self.sock.sendall((json.dumps({"window": window, "state": what}) + "\n").encode())
        return self.answer()

    def close(self):
        self.reader.close()
        self.sock.close()
