"""What the calculator costs the host: its memory before any text with a
digit, and after the first calculation opened the module and loaded the
library's definitions. The host process alone (the web processes do not
take part), on the private desktop of tests/e2e/desktop.py.

    /usr/bin/python3 bench/calculator_memory.py --build build [--runs 3]

Per run: RSS, PSS and anonymous memory from /proc/<pid>/smaps_rollup, read
once the bar's page is ready and has asked about a text without a digit
(which must not start anything), then again after "10 km to mi" and
"15% of 80", with the calculator's helper process apart. The round trips of
those two, timed in this script, show what starting the helper and loading
its definitions takes once, and what a text takes after.
"""
import argparse
import statistics
import sys
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
sys.path.insert(0, str(ROOT / "tests" / "e2e"))
import desktop as shared  # noqa: E402

FIELDS = ("Rss", "Pss", "Anonymous")


def rollup(pid):
    values = {}
    for line in Path(f"/proc/{pid}/smaps_rollup").read_text().splitlines():
        name, _, rest = line.partition(":")
        if name in FIELDS:
            values[name] = int(rest.split()[0])
    return values


def calculate(auto, text):
    return auto.js("return await window.__PELLIX__.invoke('calculate', {text: %r, language: 'en'})" % text)


def helper_pids(pid):
    """The host's calculator helper processes (a command name is cut to 15 bytes)."""
    return [child for child, name in shared.descendants(pid).items() if name == "pellix-calculat"]


def settled(pid, seconds=2.0):
    """The figures once the host has been quiet for a moment after a request."""
    time.sleep(seconds)
    return rollup(pid)


def one_run(desktop, build):
    sock = str(Path(desktop.dir) / f"calc-{time.monotonic_ns()}.sock")
    program = shared.Program(desktop, [str(Path(build) / "pellix-toolbar"), "--autostart"],
                             env={"PELLIX_AUTOMATION_SOCKET": sock})
    try:
        shared.wait_for(lambda: Path(sock).exists(), 30, what="automation socket")
        auto = shared.Automation(sock, timeout=60)
        try:
            shared.wait_for(lambda: auto.js("return document.readyState === 'complete' && !!window.__PELLIX__"), 30, what="page")
            if calculate(auto, "firefox") is not None:
                raise RuntimeError("a text without a digit was answered")
            before = settled(program.pid)
            maps = Path(f"/proc/{program.pid}/maps").read_text()
            if "libqalculate" in maps:
                raise RuntimeError("the library was loaded before the first calculation")
            start = time.monotonic()
            answer = calculate(auto, "10 km to mi")
            first_ms = (time.monotonic() - start) * 1000
            start = time.monotonic()
            calculate(auto, "15% of 80")
            second_ms = (time.monotonic() - start) * 1000
            after = settled(program.pid)
            if "libqalculate" in Path(f"/proc/{program.pid}/maps").read_text():
                raise RuntimeError("the library was loaded into the host")
            helper = {name: 0 for name in FIELDS}
            for pid in helper_pids(program.pid):
                for name, value in rollup(pid).items():
                    helper[name] += value
            return before, after, helper, answer, first_ms, second_ms
        finally:
            auto.close()
    finally:
        program.stop()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True)
    parser.add_argument("--runs", type=int, default=3)
    args = parser.parse_args()
    desktop = shared.Desktop(prefix="pellix-bench-calc-")
    growth = {name: [] for name in FIELDS}
    try:
        for run in range(args.runs):
            before, after, helper, answer, first_ms, second_ms = one_run(desktop, args.build)
            print(f"run {run + 1}: {answer} in {first_ms:.0f} ms (the next text {second_ms:.0f} ms); " + ", ".join(
                f"{name} {before[name] / 1024:.1f} -> {after[name] / 1024:.1f} MiB" for name in FIELDS)
                + "; helper " + ", ".join(f"{name} {helper[name] / 1024:.1f} MiB" for name in FIELDS))
            for name in FIELDS:
                growth[name].append((after[name] - before[name]) / 1024)
    finally:
        desktop.close()
    for name in FIELDS:
        values = growth[name]
        print(f"{name} growth: median {statistics.median(values):.1f} MiB "
              f"(min {min(values):.1f}, max {max(values):.1f}, {len(values)} runs)")


if __name__ == "__main__":
    main()
