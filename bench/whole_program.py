"""Whole-program benchmarks: Pellix Toolbar against the floor, a minimal
WebKitGTK program (bench/floor.c), both run alternately under one private
desktop (Xvfb, openbox, a session D-Bus with a tray watcher): the one the
end-to-end tests use, from tests/e2e/desktop.py.

    /usr/bin/python3 bench/whole_program.py --build build [--runs 5] [--idle 60]

Figures, each from outside the program unless said otherwise:
  first window   exec to the first top-level window of the process becoming
                 viewable on the X server (window and frame mapped), from an
                 X event watcher (bench/xwatch.c)
  ready          floor: exec to the web view's load-finished signal (printed
                 by the floor); toolbar: exec to the arrival of its weather
                 request at a loopback server of ours. The bar page sends it as
                 the last step of its start-up sequence, right after the host
                 has answered set_ui_mode (the 1860x64 layout), so it marks
                 the end of the sequence plus one dispatch to a worker thread
  memory         PSS of the whole process tree (the program and every
                 descendant: WebKitWebProcess, WebKitNetworkProcess, ...)
                 summed from /proc/<pid>/smaps_rollup, at 10 s and at the end
                 of the idle minute
  idle CPU       utime+stime from /proc/<pid>/stat of every process of the
                 tree, at 10 s and 60 s later
  bridge         toolbar only: 1,000 sequential get_config calls timed in the
                 page (see ROUND_TRIP_SCRIPT for how below-millisecond times
                 are read from WebKit's whole-millisecond performance.now())
  drag           toolbar only: 5 s of pointer drag at 60 Hz on .drag-handle
                 (one xdotool process, chained commands) while the statistics
                 refresh runs; the host's main thread is traced with perf on
                 its poll() system calls, and each stretch between leaving
                 poll() and entering it again is one busy turn of the loop
"""
import argparse
import functools
import json
import math
import os
import re
import select
import shutil
import signal
import socket
import statistics
import subprocess
import sys
import threading
import time
from pathlib import Path

HERE = Path(__file__).resolve().parent
ROOT = HERE.parent
# The private desktop is the one the end-to-end tests run on.
sys.path.insert(0, str(ROOT / "tests" / "e2e"))
import desktop as shared  # noqa: E402

TICK = os.sysconf("SC_CLK_TCK")
PAGE_SIZE_KIB = os.sysconf("SC_PAGE_SIZE") // 1024

# Answer of the loopback weather server, in the shape the host reads.
WEATHER_BODY = json.dumps({
    "current_condition": [{"temp_C": "12", "weatherCode": "113", "weatherDesc": [{"value": "Clear"}]}],
    "nearest_area": [{"areaName": [{"value": "Paris"}]}],
}).encode()

# performance.now() in WebKit is clamped to whole milliseconds. Each call
# starts right after a tick of that clock; once it has returned, the page
# spins on performance.now() until the next tick and counts the spins. A
# calibration gives spins per millisecond, so the part of the last tick that
# was not used by the call is known to a fraction of a microsecond:
#   call = (next tick - start tick) - spins / spins_per_ms
# The same is done for `await null` as the zero of the method, and the 1,000
# calls are also timed as a whole, which gives their mean with no
# interpolation at all, as a check.
ROUND_TRIP_SCRIPT = r"""
const invoke = window.__PELLIX__.invoke;
const now = () => performance.now();
const edge = () => { const s = now(); let t; while ((t = now()) === s); return t; };
const spinsLeft = () => { const s = now(); let n = 0; while (now() === s) n++; return [s, n]; };
// The spin loop is warmed up for a second first, so that the JIT has
// settled it before it is calibrated.
for (let i = 0; i < 1000; i++) { edge(); spinsLeft(); }
const cal = [];
for (let i = 0; i < 200; i++) { edge(); cal.push(spinsLeft()[1]); }
cal.sort((a, b) => a - b);
const perMs = cal[cal.length >> 1];
async function timed(op, count) {
  const out = [];
  for (let i = 0; i < count; i++) {
    const start = edge();
    await op();
    const [s, n] = spinsLeft();
    out.push(s + 1 - start - n / perMs);
  }
  return out;
}
const call = () => invoke("get_config", {});
const check = await call();
if (!check || typeof check !== "object") throw new Error("get_config answered " + JSON.stringify(check));
await timed(call, 50);
const zero = await timed(async () => null, 200);
const calls = await timed(call, COUNT);
const t0 = now();
for (let i = 0; i < COUNT; i++) await call();
const plainMean = (now() - t0) / COUNT;
return { perMs, calRange: [cal[0], cal[cal.length - 1]], zero, calls, plainMean };
"""


def now_ns():
    return time.monotonic_ns()


# Every 20 ms rather than the tests' 50: the phases of a run follow each
# other as closely as in the recorded figures.
wait_for = functools.partial(shared.wait_for, step=0.02)


def percentile(values, p):
    """Nearest-rank percentile."""
    ordered = sorted(values)
    rank = max(1, math.ceil(p / 100 * len(ordered)))
    return ordered[rank - 1]


# ---------------------------------------------------------------------------
# /proc: the process tree, its memory and its CPU time
# ---------------------------------------------------------------------------

def read_stat(pid):
    """(comm, ppid, utime+stime in ticks, cutime+cstime in ticks) of one
    process, or None once it is gone. The last is the CPU time of its
    children that have ended and been waited for."""
    try:
        text = Path(f"/proc/{pid}/stat").read_text()
    except OSError:
        return None
    # comm may hold spaces and parentheses: the fields start after the last ')'.
    comm = text[text.index("(") + 1:text.rindex(")")]
    fields = text[text.rindex(")") + 2:].split()
    return comm, int(fields[1]), int(fields[11]) + int(fields[12]), int(fields[13]) + int(fields[14])


def process_tree(root_pid):
    """{pid: comm} of root_pid and all its descendants; empty once it is gone."""
    root = read_stat(root_pid)
    return {root_pid: root[0], **shared.descendants(root_pid)} if root else {}


def rollup_kib(pid, field):
    """One field of /proc/<pid>/smaps_rollup in KiB, or None once the process is gone."""
    try:
        for line in Path(f"/proc/{pid}/smaps_rollup").read_text().splitlines():
            if line.startswith(field + ":"):
                return int(line.split()[1])
    except OSError:
        pass
    return None


def pss_kib(pid):
    return rollup_kib(pid, "Pss")


def anonymous_kib(pid):
    """Anonymous memory (heaps, stacks): unlike PSS, it does not move when
    other programs on the machine map the same libraries."""
    return rollup_kib(pid, "Anonymous") or 0


def tree_memory(root_pid):
    """Total PSS in KiB and {comm: KiB} of the tree."""
    parts = {}
    for pid, comm in process_tree(root_pid).items():
        kib = pss_kib(pid)
        if kib is not None:
            parts[comm] = parts.get(comm, 0) + kib
    return sum(parts.values()), parts


def tree_anonymous(root_pid):
    """Anonymous memory of the whole tree, KiB."""
    return sum(anonymous_kib(pid) for pid in process_tree(root_pid))


def tree_cpu(root_pid):
    """{pid: (comm, utime+stime ticks)} of the tree."""
    out = {}
    for pid, comm in process_tree(root_pid).items():
        stat = read_stat(pid)
        if stat:
            out[pid] = (comm, stat[2])
    return out


def tree_cpu_since_exec(root_pid):
    """CPU seconds used by the tree since exec, the processes that have ended
    included: each process's own time plus that of its ended children (WebKit
    waits for its helpers, so the splash's web process, gone at about 3 s,
    counts in its parent's cutime+cstime)."""
    parts = {}
    for pid, comm in process_tree(root_pid).items():
        stat = read_stat(pid)
        if stat:
            parts[comm] = parts.get(comm, 0) + stat[2] / TICK
            if stat[3]:
                parts[comm + " (ended children)"] = parts.get(comm + " (ended children)", 0) + stat[3] / TICK
    return sum(parts.values()), parts


# ---------------------------------------------------------------------------
# The private desktop
# ---------------------------------------------------------------------------

class Desktop(shared.Desktop):
    """The shared private desktop, plus the X event watcher that times the
    programs' windows and the loopback weather server that marks the bar ready."""

    def __init__(self, build):
        super().__init__(prefix="pellix-bench-")
        self.events = []
        self.events_lock = threading.Lock()
        watcher = self.spawn([str(Path(build) / "bench" / "xwatch")], stdout=subprocess.PIPE, text=True)
        if "ready" not in watcher.stdout.readline():
            raise RuntimeError("xwatch did not start")
        threading.Thread(target=self._read_events, args=(watcher.stdout,), daemon=True).start()
        self.weather = WeatherServer()

    def _read_events(self, stream):
        for line in stream:
            parts = line.split()
            if len(parts) < 5:
                continue
            event = {"t": int(parts[0]), "kind": parts[1], "window": parts[2], "pid": int(parts[3]), "role": parts[4]}
            if len(parts) >= 9:
                event.update(x=int(parts[5]), y=int(parts[6]), width=int(parts[7]), height=int(parts[8]))
            with self.events_lock:
                self.events.append(event)

    def find_events(self, pid, kind=None, role=None, after=0):
        with self.events_lock:
            return [e for e in self.events if e["pid"] == pid and e["t"] >= after
                    and (kind is None or e["kind"] == kind) and (role is None or e["role"] == role)]

    def close(self):
        self.weather.close()
        super().close()


class WeatherServer:
    """A loopback HTTP server that notes when each request arrives and answers
    with a fixed report, so the bar's weather step ends as it would online."""

    def __init__(self):
        self.sock = socket.socket()
        self.sock.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self.sock.bind(("127.0.0.1", 0))
        self.sock.listen(16)
        self.port = self.sock.getsockname()[1]
        self.arrivals = []
        self.lock = threading.Lock()
        threading.Thread(target=self._serve, daemon=True).start()

    def _serve(self):
        while True:
            try:
                conn, _ = self.sock.accept()
            except OSError:
                return
            with self.lock:
                self.arrivals.append(now_ns())
            try:
                conn.settimeout(5)
                data = b""
                while b"\r\n\r\n" not in data and len(data) < 65536:
                    chunk = conn.recv(4096)
                    if not chunk:
                        break
                    data += chunk
                conn.sendall(b"HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close\r\n"
                             b"Content-Length: %d\r\n\r\n" % len(WEATHER_BODY) + WEATHER_BODY)
            except OSError:
                pass
            finally:
                conn.close()

    def first_after(self, t):
        with self.lock:
            later = [a for a in self.arrivals if a >= t]
        return later[0] if later else None

    def close(self):
        self.sock.close()


# ---------------------------------------------------------------------------
# One run of a program
# ---------------------------------------------------------------------------

class Run(shared.Program):
    def __init__(self, desktop, argv, extra_env=None):
        env = {"PELLIX_WEATHER_URL": f"http://127.0.0.1:{desktop.weather.port}", **(extra_env or {})}
        super().__init__(desktop, argv, env=env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)

    def since(self, t_ns):
        return (t_ns - self.started_ns) / 1e6

    def at(self, seconds):
        """Sleeps until `seconds` after exec."""
        delay = self.started_ns / 1e9 + seconds - time.monotonic()
        if delay > 0:
            time.sleep(delay)

    def first_window(self, role=None):
        events = wait_for(lambda: self.desktop.find_events(self.pid, "viewable", role), 20, what="first window")
        return events[0]

    def stop(self):
        tree = list(process_tree(self.pid))
        super().stop(grace=10)
        # WebKit's helpers end with their parent; wait until they have.
        try:
            wait_for(lambda: not any(Path(f"/proc/{p}").exists() and read_stat(p) for p in tree if p != self.pid),
                     10, what="helpers gone")
        except shared.Timeout:
            for p in tree:
                if p != self.pid and read_stat(p):
                    os.kill(p, signal.SIGKILL)
        shutil.rmtree(self.home, ignore_errors=True)


def idle_figures(run, idle, result):
    """Memory at 10 s, CPU over the next `idle` seconds, memory at the end."""
    run.at(10)
    result["cpu10"], result["cpu10_parts"] = tree_cpu_since_exec(run.pid)
    total, parts = tree_memory(run.pid)
    result["pss10"] = total / 1024
    result["pss10_parts"] = parts
    result["anon10"] = tree_anonymous(run.pid) / 1024
    before = tree_cpu(run.pid)
    t_before = time.monotonic()
    time.sleep(idle)
    after = tree_cpu(run.pid)
    span = time.monotonic() - t_before
    ticks = sum(after[p][1] - before[p][1] for p in after if p in before)
    result["cpu"] = ticks / TICK / span * 100
    result["cpu_parts"] = {}
    for p in after:
        if p in before:
            name = after[p][0]
            result["cpu_parts"][name] = result["cpu_parts"].get(name, 0) + (after[p][1] - before[p][1]) / TICK / span * 100
    result["tree_changed"] = sorted(set(before) ^ set(after))
    total, parts = tree_memory(run.pid)
    result["pss_end"] = total / 1024
    result["pss_end_parts"] = parts
    result["anon_end"] = tree_anonymous(run.pid) / 1024


def floor_loaded(run):
    """Exec to the floor's page loaded, in ms: the time the floor prints."""
    ready, _, _ = select.select([run.proc.stdout], [], [], 30)
    line = run.proc.stdout.readline().split() if ready else []
    if len(line) != 2 or line[0] != "loaded":
        raise RuntimeError(f"the floor printed {line!r}")
    return run.since(int(line[1]))


def toolbar_ready(desktop, run, timeout=20):
    """Exec to the arrival of the bar's weather request, the end of its start-up, in ms."""
    return run.since(wait_for(lambda: desktop.weather.first_after(run.started_ns), timeout, what="weather request"))


def run_floor(desktop, build, idle, options=()):
    run = Run(desktop, [str(Path(build) / "bench" / "floor"), *options])
    result = {}
    try:
        window = run.first_window()
        result["first_window"] = run.since(window["t"])
        result["ready"] = floor_loaded(run)
        idle_figures(run, idle, result)
    finally:
        run.stop()
    return result


def cold_start(desktop, build):
    """The desktop's first start of each program, unmeasured by the medians:
    cold file caches for the floor (which starts first), and for the
    toolbar the desktop portal, which GTK's application start activates on
    a session bus with no session manager and no portal running yet (one
    activation per session). Both are shown on their own."""
    result = {}
    floor = Run(desktop, [str(Path(build) / "bench" / "floor")])
    try:
        result["floor"] = floor_loaded(floor)
    finally:
        floor.stop()
    bar = Run(desktop, [str(Path(build) / "pellix-toolbar")])
    try:
        result["toolbar"] = toolbar_ready(desktop, bar, timeout=30)
    finally:
        bar.stop()
    return result


def run_toolbar(desktop, build, idle, count, perf):
    sock_path = str(Path(desktop.dir) / f"automation-{now_ns()}.sock")
    run = Run(desktop, [str(Path(build) / "pellix-toolbar")], {"PELLIX_AUTOMATION_SOCKET": sock_path})
    result = {}
    try:
        splash = run.first_window()
        result["first_window"] = run.since(splash["t"])
        result["first_window_role"] = splash["role"]
        result["ready"] = toolbar_ready(desktop, run)
        bar = wait_for(lambda: desktop.find_events(run.pid, "viewable", "main"), 25, what="bar shown")[0]
        result["bar_shown"] = run.since(bar["t"])
        result["bar_geometry"] = (bar["width"], bar["height"])
        gone = wait_for(lambda: desktop.find_events(run.pid, "destroy", "splash"), 25, what="splash closed")[0]
        result["splash_closed"] = run.since(gone["t"])
        idle_figures(run, idle, result)

        auto = shared.Automation(sock_path, timeout=60)
        try:
            timing = auto.js("return [performance.timeOrigin, performance.getEntriesByType('navigation')[0].loadEventEnd]")
            # timeOrigin is on the wall clock; exec was taken on the monotonic one.
            offset_ms = (time.time() - time.monotonic()) * 1000
            result["page_load_event"] = timing[0] + timing[1] - offset_ms - run.started_ns / 1e6
            rt = auto.js(ROUND_TRIP_SCRIPT.replace("COUNT", str(count)))
            result["bridge"] = {
                "median": statistics.median(rt["calls"]), "p99": percentile(rt["calls"], 99),
                "max": max(rt["calls"]), "zero_median": statistics.median(rt["zero"]),
                "zero_p99": percentile([abs(z) for z in rt["zero"]], 99),
                "interpolated_mean": statistics.fmean(rt["calls"]), "plain_mean": rt["plainMean"],
                "spins_per_ms": rt["perMs"], "spin_range": rt["calRange"],
            }
            result["drag"] = drag(desktop, run, auto, perf)
        finally:
            auto.close()
    finally:
        run.stop()
    return result


# ---------------------------------------------------------------------------
# The drag
# ---------------------------------------------------------------------------

def web_process_of(run):
    """The bar's web process: the WebKitWebProcess child with the most memory
    (the splash's, if any were left, is the smaller page)."""
    procs = [p for p, comm in process_tree(run.pid).items() if comm.startswith("WebKitWebProces")]
    return max(procs, key=lambda p: pss_kib(p) or 0) if procs else None


def drag(desktop, run, auto, perf):
    latest = lambda: desktop.find_events(run.pid, "geometry", "main")[-1]
    start = latest()
    rect = auto.js("const r = document.querySelector('.drag-handle').getBoundingClientRect();"
                   " return [r.left + r.width / 2, r.top + r.height / 2]")
    x0, y0 = int(start["x"] + rect[0]), int(start["y"] + rect[1])
    desktop.pointer_to(x0, y0)
    time.sleep(0.3)

    # 5 s at 60 Hz: down 400 px and back twice, and 40 px right and back.
    period, moves = 1 / 60, 300
    path = []
    for i in range(1, moves + 1):
        phase = 2 * math.pi * i / (moves / 2)
        path.append((x0 + round(20 * (1 - math.cos(phase))), y0 + round(200 * (1 - math.cos(phase)))))
    # The last point is back at the start: the bar must end where it began.
    commands = ["mousedown", "1", "sleep", "0.1"]
    for x, y in path:
        commands += ["mousemove", str(x), str(y), "sleep", f"{period:.4f}"]
    commands += ["mouseup", "1"]

    web = web_process_of(run)
    trace = Path(desktop.dir) / f"drag-{run.pid}.data"
    recorder = None
    if perf:
        events = ",".join(f"syscalls:sys_{d}_{c}" for c in ("poll", "ppoll") for d in ("enter", "exit"))
        tids = f"{run.pid},{web}" if web else str(run.pid)
        # Kernel time stamps on the monotonic clock, the one of our own marks.
        recorder = subprocess.Popen(["perf", "record", "-q", "-k", "mono", "-e", events, "-t", tids,
                                     "-o", str(trace)], stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
        time.sleep(1.0)
    t_down = now_ns()
    desktop.x("xdotool", *commands)
    t_up = now_ns()
    time.sleep(0.5)
    if recorder:
        recorder.send_signal(signal.SIGINT)
        recorder.wait(30)

    moved = [e for e in desktop.find_events(run.pid, "geometry", "main", after=t_down) if e["t"] <= t_up + 200_000_000]
    ys = [e["y"] for e in moved]
    out = {"seconds": (t_up - t_down) / 1e9, "moves": moves, "configures": len(moved),
           "travel": (min(ys) - start["y"], max(ys) - start["y"]) if ys else None,
           "end": (latest()["x"] - start["x"], latest()["y"] - start["y"])}
    if recorder and trace.exists():
        out["host"] = busy_turns(trace, run.pid, t_down, t_up)
        if web:
            out["web"] = busy_turns(trace, web, t_down, t_up)
    return out


def busy_turns(trace, tid, t_from, t_to):
    """Busy stretches of a thread's main loop from a perf trace of its poll() calls.

    A turn is the time from leaving poll() to entering it again. A stretch
    joins turns separated by polls that did not wait (shorter than 0.1 ms)."""
    text = subprocess.run(["perf", "script", "-i", str(trace), "--ns", "-F", "tid,time,event"],
                          capture_output=True, text=True).stdout
    calls = []  # (enter, exit) in monotonic ns
    entered = None
    for line in text.splitlines():
        m = re.match(r"\s*(\d+)\s+(\d+)\.(\d+):\s+syscalls:sys_(enter|exit)_p?poll", line)
        if not m or int(m.group(1)) != tid:
            continue
        t = int(m.group(2)) * 1_000_000_000 + int(m.group(3).ljust(9, "0")[:9])
        if m.group(4) == "enter":
            entered = t
        elif entered is not None:
            calls.append((entered, t))
            entered = None
    calls = [c for c in calls if t_from <= c[0] <= t_to]
    turns = [(b[0] - a[1]) / 1e6 for a, b in zip(calls, calls[1:])]
    stretches, current = [], 0.0
    for (a, b), turn in zip(zip(calls, calls[1:]), turns):
        current += turn
        if (b[1] - b[0]) >= 100_000:
            stretches.append(current)
            current = 0.0
    stretches.append(current)
    if not turns:
        return None
    return {"turns": len(turns), "longest_turn": max(turns), "p99_turn": percentile(turns, 99),
            "longest_stretch": max(stretches),
            "busy_share": sum(turns) / ((calls[-1][0] - calls[0][1]) / 1e6) * 100}


# ---------------------------------------------------------------------------
# Report
# ---------------------------------------------------------------------------

def spread(values):
    values = [v for v in values if v is not None]
    return statistics.median(values), min(values), max(values)


def fmt(values, digits=0):
    m, lo, hi = spread(values)
    return f"{m:.{digits}f} [{lo:.{digits}f}-{hi:.{digits}f}]"


def report(floor, bar, args, cold=None):
    lines = []
    say = lines.append
    load = Path("/proc/loadavg").read_text().split()[:3]
    say(f"Whole-program benchmarks, {time.strftime('%Y-%m-%d %H:%M %Z')}")
    say(f"machine: {os.cpu_count()} CPUs, {cpu_model()}, kernel {os.uname().release}; "
        f"load average at the end {' '.join(load)}")
    say(f"{len(floor)} runs each, floor and toolbar alternately; idle window {args.idle} s; "
        f"medians with [min-max] over the runs")
    if cold:
        fl, tb = cold["floor"], cold["toolbar"]
        say(f"cold start (each program's first start on this desktop, before the runs, not in the figures below):"
            f" ready floor {fl:.0f} ms, toolbar {tb:.0f} ms, {tb / fl:.2f}x")
    say("")
    rows = []

    def row(name, key, digits, goal=None, check=None, f=lambda r, k: r[k], worst=False):
        """worst: the toolbar's worst (largest) run against the floor's median."""
        fl = [f(r, key) for r in floor]
        tb = [f(r, key) for r in bar]
        base = spread(fl)[0]
        ours = spread(tb)[2] if worst else spread(tb)[0]
        ratio = f"{ours / base:.2f}" if base else "-"
        met = "" if check is None else ("met" if check(base, ours) else "MISSED")
        shown = f"{ours:.{digits}f}" if worst else fmt(tb, digits)
        rows.append((name, fmt(fl, digits), shown, ratio, goal or "", met))

    row("first window on screen, ms", "first_window", 0, "<= 1.2x", lambda f, t: t <= 1.2 * f)
    row("ready, ms (floor: page loaded)", "ready", 0, "<= 1.2x", lambda f, t: t <= 1.2 * f)
    row("ready, worst run, ms", "ready", 0, "<= 1.5x", lambda f, t: t <= 1.5 * f, worst=True)
    row("CPU of the tree in its first 10 s, s", "cpu10", 2, "<= 1.5x", lambda f, t: t <= 1.5 * f)
    row("PSS of the tree at 10 s, MiB", "pss10", 1, "<= 0.8x", lambda f, t: t <= 0.8 * f)
    row(f"PSS at {10 + args.idle} s, MiB", "pss_end", 1, "<= 0.8x", lambda f, t: t <= 0.8 * f)
    row(f"CPU over {args.idle} s idle, % of a core", "cpu", 2, "<= floor+0.1", lambda f, t: t <= f + 0.1)
    row("anonymous memory at 10 s, MiB", "anon10", 1)
    row(f"anonymous memory at {10 + args.idle} s, MiB", "anon_end", 1)
    widths = [max(len(r[i]) for r in rows + [("figure", "floor", "toolbar", "ratio", "goal", "")]) for i in range(6)]
    head = ("figure", "floor", "toolbar", "ratio", "goal", "")
    for r in [head] + rows:
        say("  ".join(c.ljust(w) for c, w in zip(r, widths)).rstrip())
    drift = [(r["pss_end"] - r["pss10"]) / r["pss10"] * 100 for r in bar]
    say(f"toolbar PSS from 10 s to {10 + args.idle} s: {fmt(drift, 2)} % (goal within 2 %, worst"
        f" {max(drift, key=abs):+.2f} %)")
    if all("anon10" in r for r in bar):
        anon = [(r["anon_end"] - r["anon10"]) / r["anon10"] * 100 for r in bar]
        say(f"toolbar anonymous memory from 10 s to {10 + args.idle} s: {fmt(anon, 2)} % (worst"
            f" {max(anon, key=abs):+.2f} %); PSS moves when other WebKit programs run on the machine, this does not")
    say("")
    say("toolbar only:")
    say(f"  splash viewable as first window in {sum(r['first_window_role'] == 'splash' for r in bar)}/{len(bar)} runs;"
        f" bar shown at {fmt([r['bar_shown'] for r in bar])} ms, splash closed at {fmt([r['splash_closed'] for r in bar])} ms,"
        f" bar {bar[0]['bar_geometry'][0]}x{bar[0]['bar_geometry'][1]}")
    say(f"  bar page load event (page clock, 1 ms steps): {fmt([r['page_load_event'] for r in bar])} ms after exec")
    b = [r["bridge"] for r in bar]
    say(f"  bridge get_config x{args.calls}: median {fmt([x['median'] for x in b], 3)} ms (goal < 0.3),"
        f" p99 {fmt([x['p99'] for x in b], 3)} ms (goal < 2), max {fmt([x['max'] for x in b], 2)} ms")
    say(f"    check: mean interpolated {fmt([x['interpolated_mean'] for x in b], 3)} ms,"
        f" mean of the batch timed whole {fmt([x['plain_mean'] for x in b], 3)} ms;"
        f" zero of the method (await null) {fmt([x['zero_median'] for x in b], 4)} ms,"
        f" its p99 error {fmt([x['zero_p99'] for x in b], 3)} ms;"
        f" spins per ms {fmt([x['spins_per_ms'] for x in b])}")
    d = [r["drag"] for r in bar]
    say(f"  drag: {fmt([x['seconds'] for x in d], 2)} s, {d[0]['moves']} moves, "
        f"{fmt([x['configures'] for x in d])} window moves seen on the X server, "
        f"vertical travel {d[0]['travel']}, end offset from start {[x['end'] for x in d]}")
    if all(x.get("host") for x in d):
        h = [x["host"] for x in d]
        say(f"    host main thread: longest busy turn {fmt([x['longest_turn'] for x in h], 2)} ms (goal <= 8,"
            f" worst {max(x['longest_turn'] for x in h):.2f}), p99 turn {fmt([x['p99_turn'] for x in h], 2)} ms,"
            f" longest stretch without waiting {fmt([x['longest_stretch'] for x in h], 2)} ms,"
            f" busy {fmt([x['busy_share'] for x in h], 1)} % of the time, {fmt([x['turns'] for x in h])} turns")
    if all(x.get("web") for x in d):
        w = [x["web"] for x in d]
        say(f"    bar web process main thread: longest busy turn {fmt([x['longest_turn'] for x in w], 2)} ms,"
            f" p99 turn {fmt([x['p99_turn'] for x in w], 2)} ms,"
            f" busy {fmt([x['busy_share'] for x in w], 1)} % of the time")
    say("")
    say("memory by process at 10 s (MiB, median):")
    for name, runs in (("floor", floor), ("toolbar", bar)):
        kinds = sorted({k for r in runs for k in r["pss10_parts"]})
        say(f"  {name}: " + ", ".join(
            f"{k} {statistics.median([r['pss10_parts'].get(k, 0) for r in runs]) / 1024:.1f}" for k in kinds))
    say("CPU in the first 10 s by process (s, median):")
    for name, runs in (("floor", floor), ("toolbar", bar)):
        kinds = sorted({k for r in runs for k in r["cpu10_parts"]})
        say(f"  {name}: " + ", ".join(
            f"{k} {statistics.median([r['cpu10_parts'].get(k, 0) for r in runs]):.2f}" for k in kinds))
    say(f"idle CPU by process (% of a core, median):")
    for name, runs in (("floor", floor), ("toolbar", bar)):
        kinds = sorted({k for r in runs for k in r["cpu_parts"]})
        say(f"  {name}: " + ", ".join(
            f"{k} {statistics.median([r['cpu_parts'].get(k, 0) for r in runs]):.2f}" for k in kinds))
    changed = [r["tree_changed"] for r in floor + bar if r["tree_changed"]]
    if changed:
        say(f"note: the process tree changed during the idle window in {len(changed)} runs")
    return "\n".join(lines)


def cpu_model():
    for line in Path("/proc/cpuinfo").read_text().splitlines():
        if line.startswith("model name"):
            return line.split(":", 1)[1].strip()
    return "?"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True)
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--idle", type=int, default=60)
    parser.add_argument("--calls", type=int, default=1000)
    parser.add_argument("--no-perf", action="store_true", help="skip the main-thread trace of the drag")
    parser.add_argument("--json", help="also write every run's figures to this file")
    parser.add_argument("--no-warmup", action="store_true",
                        help="measure from the desktop's first start (see cold_start)")
    parser.add_argument("--reference", action="store_true",
                        help="also run the floor with a text rewritten every 5 s (floor --tick, with default"
                             " settings and with acceleration off) for the idle figures only")
    args = parser.parse_args()

    desktop = Desktop(args.build)
    floor, bar = [], []
    references = {"--tick": [], "--tick --never": []} if args.reference else {}
    cold = None
    try:
        if not args.no_warmup:
            cold = cold_start(desktop, args.build)
            print(f"cold start: {cold}", file=sys.stderr, flush=True)
        for i in range(args.runs):
            floor.append(run_floor(desktop, args.build, args.idle))
            print(f"run {i + 1}/{args.runs} floor:   " + brief(floor[-1]), file=sys.stderr, flush=True)
            for options, runs in references.items():
                runs.append(run_floor(desktop, args.build, args.idle, options.split()))
                print(f"run {i + 1}/{args.runs} floor {options}: " + brief(runs[-1]), file=sys.stderr, flush=True)
            bar.append(run_toolbar(desktop, args.build, args.idle, args.calls, not args.no_perf))
            print(f"run {i + 1}/{args.runs} toolbar: " + brief(bar[-1]), file=sys.stderr, flush=True)
    finally:
        desktop.close()
    if args.json:
        Path(args.json).write_text(json.dumps({"floor": floor, "toolbar": bar, "references": references, "cold": cold},
                                              indent=1))
    print(report(floor, bar, args, cold))
    for options, runs in references.items():
        print(f"reference, floor {options}: idle CPU {fmt([r['cpu'] for r in runs], 2)} % of a core,"
              f" PSS at 10 s {fmt([r['pss10'] for r in runs], 1)} MiB")


def brief(r):
    out = (f"window {r['first_window']:.0f} ms, ready {r['ready']:.0f} ms, CPU 10 s {r['cpu10']:.2f} s,"
           f" PSS {r['pss10']:.1f}/{r['pss_end']:.1f} MiB, CPU {r['cpu']:.2f} %")
    if "bridge" in r:
        out += f", bridge {r['bridge']['median']:.3f}/{r['bridge']['p99']:.3f} ms"
    if r.get("drag", {}).get("host"):
        out += f", drag turn {r['drag']['host']['longest_turn']:.2f} ms"
    return out


if __name__ == "__main__":
    main()
