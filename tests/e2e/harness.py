"""The test session: Xvfb, openbox, a private D-Bus bus with a tray watcher,
and helpers to start the real binary and look at its windows."""
import json
import os
import re
import shutil
import signal
import socket
import subprocess
import tempfile
import time
from pathlib import Path

HERE = Path(__file__).resolve().parent
BINARY = None  # set by run.py


def wait_for(predicate, timeout, step=0.05, what="condition"):
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() > deadline:
            raise AssertionError(f"timed out after {timeout}s waiting for {what}")
        time.sleep(step)


class Session:
    """One X display with a window manager and one session bus, shared by all tests."""

    def __init__(self):
        self.dir = Path(tempfile.mkdtemp(prefix="pellix-e2e-"))
        self.procs = []
        read_fd, write_fd = os.pipe()
        xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_fd), "-screen", "0", "1920x1080x24",
                                 "-nolisten", "tcp", "+extension", "RANDR"],
                                pass_fds=(write_fd,), stderr=subprocess.DEVNULL)
        os.close(write_fd)
        self.procs.append(xvfb)
        with os.fdopen(read_fd) as pipe:
            self.display = ":" + pipe.readline().strip()
        self.env = dict(os.environ)
        self.env["DISPLAY"] = self.display
        self.env.pop("WAYLAND_DISPLAY", None)
        bus = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--print-address=1"],
                               stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        self.procs.append(bus)
        self.env["DBUS_SESSION_BUS_ADDRESS"] = bus.stdout.readline().strip()
        self.procs.append(subprocess.Popen(["openbox", "--sm-disable"], env=self.env,
                                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
        self.tray_log = self.dir / "tray.log"
        self.tray_log.touch()
        self.procs.append(subprocess.Popen(["/usr/bin/python3", str(HERE / "sni_watcher.py"), str(self.tray_log)],
                                           env=self.env))
        wait_for(lambda: "READY" in self.tray_log.read_text(), 10, what="tray watcher")
        wait_for(lambda: self.x("xprop", "-root", "_NET_SUPPORTING_WM_CHECK").returncode == 0
                 and "window id" in self.x("xprop", "-root", "_NET_SUPPORTING_WM_CHECK").stdout, 10,
                 what="openbox")

    def x(self, *args):
        return subprocess.run(args, env=self.env, capture_output=True, text=True, timeout=20)

    def close(self):
        for p in reversed(self.procs):
            if p.poll() is None:
                p.terminate()
                try:
                    p.wait(5)
                except subprocess.TimeoutExpired:
                    p.kill()
        shutil.rmtree(self.dir, ignore_errors=True)


SESSION = None


class App:
    """One run of the real binary, with its own folders, PATH and sockets."""

    def __init__(self, home=None, env=None):
        self.home = Path(home) if home else Path(tempfile.mkdtemp(prefix="home-", dir=SESSION.dir))
        for d in ("config", "data", "cache", "runtime", "bin"):
            (self.home / d).mkdir(parents=True, exist_ok=True)
        os.chmod(self.home / "runtime", 0o700)
        self.record = self.home / "xdg-open.log"
        recorder = self.home / "bin" / "xdg-open"
        recorder.write_text(f'#!/bin/sh\nprintf "%s\\n" "$*" >> "{self.record}"\n')
        recorder.chmod(0o755)
        self.socket_path = str(self.home / "runtime" / "automation.sock")
        if os.path.exists(self.socket_path):
            os.unlink(self.socket_path)
        self.env = dict(SESSION.env)
        self.env.update({
            "HOME": str(self.home), "XDG_CONFIG_HOME": str(self.home / "config"),
            "XDG_DATA_HOME": str(self.home / "data"), "XDG_CACHE_HOME": str(self.home / "cache"),
            "XDG_RUNTIME_DIR": str(self.home / "runtime"),
            "PATH": f"{self.home / 'bin'}:{os.environ.get('PATH', '/usr/bin:/bin')}",
            "PELLIX_AUTOMATION_SOCKET": self.socket_path,
            "NO_AT_BRIDGE": "1",
            # Nothing may reach out of the machine from a test.
            "http_proxy": "http://127.0.0.1:9", "https_proxy": "http://127.0.0.1:9",
            "HTTP_PROXY": "http://127.0.0.1:9", "HTTPS_PROXY": "http://127.0.0.1:9",
            "ALL_PROXY": "http://127.0.0.1:9", "NO_PROXY": "",
            "PELLIX_WEATHER_URL": "http://127.0.0.1:9",
        })
        if env:
            self.env.update(env)
        self.started = time.monotonic()
        self.proc = subprocess.Popen([str(BINARY)], env=self.env, stdout=subprocess.PIPE,
                                     stderr=subprocess.PIPE, text=True)
        self._sock = None

    # --- the page, through the test automation socket ---
    def js(self, script, window="main", timeout=10):
        if self._sock is None:
            wait_for(lambda: os.path.exists(self.socket_path), 15, what="automation socket")
            sock = socket.socket(socket.AF_UNIX)
            sock.settimeout(timeout)
            try:
                sock.connect(self.socket_path)
            except OSError:
                sock.close()
                raise
            self._sock, self._reader = sock, sock.makefile("r")
        self._sock.sendall((json.dumps({"window": window, "script": script}) + "\n").encode())
        line = self._reader.readline()
        if not line:
            raise ConnectionError("the program closed the automation socket")
        answer = json.loads(line)
        if "error" in answer:
            raise RuntimeError(answer["error"])
        return answer.get("ok")

    def send(self, script, window="main"):
        """Runs a script without waiting for its answer (for requests that end the program)."""
        self.js("return 1", window)
        self._sock.sendall((json.dumps({"window": window, "script": script}) + "\n").encode())

    def invoke(self, command, args=None, window="main"):
        """Calls a host command from the page; answers ("ok", value) or ("error", text)."""
        script = ("try { return ['ok', await window.__PELLIX__.invoke(%s, %s)]; }"
                  " catch (e) { return ['error', e]; }") % (json.dumps(command), json.dumps(args or {}))
        return tuple(self.js(script, window))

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
        if self._sock:
            self._sock.close()
            self._sock = None
        if self.proc.poll() is None:
            self.proc.send_signal(signal.SIGTERM)
            try:
                self.proc.wait(5)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
        self.proc.stdout.close()
        self.proc.stderr.close()
