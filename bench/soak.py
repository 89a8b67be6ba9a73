"""Soak: the toolbar left running with its refreshes (the 5 s statistics line,
the weather) for a long time, on the benchmarks' private desktop (Xvfb,
openbox, a session D-Bus, a loopback weather server; see whole_program.py).

    /usr/bin/python3 bench/soak.py --build build [--minutes 60] [--every 30] [--out bench/out/soak]

Every `--every` seconds it samples the whole process tree (the program and
every descendant): PSS summed from /proc/<pid>/smaps_rollup, open file
descriptors (entries of /proc/<pid>/fd), threads (entries of
/proc/<pid>/task), and CPU time. The figures after one minute are
set against those at the end, each the median of a window of a minute or a
tenth of the run, whichever is longer (WebKit starts and ends helper threads,
and PSS moves when other programs map the same libraries):

  PSS      at the end within 5 % of its value after one minute
  fds      at the end no more than the most seen in the first window
  threads  at the end no more than the most seen in the first window

PSS splits the pages of shared libraries between every process that maps
them, so it moves when other programs using WebKit start or end on the
machine; the anonymous memory of the tree (heaps, stacks), which does not,
is shown beside it.

The exit status is 0 when all three hold, 1 otherwise. Nothing drives the
bar meanwhile: this is the bar as it sits on a desktop all day.
"""
import argparse
import json
import os
import statistics
import sys
import time
from pathlib import Path

HERE = Path(__file__).resolve().parent
sys.path.insert(0, str(HERE))
import whole_program as wp  # noqa: E402


def count_entries(path):
    try:
        return len(os.listdir(path))
    except OSError:
        return 0


def sample(run):
    tree = wp.process_tree(run.pid)
    pss = anon = fds = threads = ticks = 0
    names = {}
    for pid, comm in tree.items():
        kib = wp.pss_kib(pid) or 0
        pss += kib
        anon += wp.anonymous_kib(pid)
        fds += count_entries(f"/proc/{pid}/fd")
        threads += count_entries(f"/proc/{pid}/task")
        stat = wp.read_stat(pid)
        if stat:
            ticks += stat[2]
        names[comm] = names.get(comm, 0) + 1
    return {"t": (time.monotonic_ns() - run.started_ns) / 1e9, "pss_mib": pss / 1024, "anon_mib": anon / 1024, "fds": fds,
            "threads": threads, "cpu_s": ticks / wp.TICK, "processes": names}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True)
    parser.add_argument("--minutes", type=float, default=60)
    parser.add_argument("--every", type=float, default=30, help="seconds between samples")
    parser.add_argument("--out", help="also write the report to OUT.txt and every sample to OUT.json")
    args = parser.parse_args()

    desktop = wp.Desktop(args.build)
    samples = []
    try:
        run = wp.Run(desktop, [str(Path(args.build) / "pellix-toolbar")])
        try:
            wp.wait_for(lambda: desktop.find_events(run.pid, "destroy", "splash"), 25, what="splash closed")
            end = args.minutes * 60
            t = 10.0
            while t <= end + 1e-6:
                run.at(t)
                if run.proc.poll() is not None:
                    raise RuntimeError(f"the toolbar ended at {t:.0f} s with status {run.proc.returncode}")
                samples.append(sample(run))
                s = samples[-1]
                print(f"{s['t']:7.0f} s  PSS {s['pss_mib']:6.1f} MiB  anonymous {s['anon_mib']:6.1f} MiB"
                      f"  fds {s['fds']:4d}  threads {s['threads']:3d}"
                      f"  CPU {s['cpu_s']:7.2f} s", file=sys.stderr, flush=True)
                t = 60.0 if t < 60 else t + args.every
                if t > end and samples[-1]["t"] < end - 1:
                    t = end
        finally:
            run.stop()
    finally:
        desktop.close()

    text = report(samples, args)
    if args.out:
        Path(args.out + ".json").write_text(json.dumps(samples, indent=1))
        Path(args.out + ".txt").write_text(text + "\n")
    print(text)
    return 0 if verdict(samples)[0] else 1


def windows(samples):
    """The samples of the minute after the first one, and those of the end: each
    window lasts a minute or a tenth of the run, whichever is longer, since
    WebKit starts and ends helper threads and PSS moves with what else runs."""
    last_t = samples[-1]["t"]
    width = max(60.0, (last_t - 60) / 10)
    start = [s for s in samples if 59 <= s["t"] <= 60 + width]
    end = [s for s in samples if s["t"] >= last_t - width]
    return start, end


def verdict(samples):
    start, end = windows(samples)
    med = lambda w, k: statistics.median(x[k] for x in w)
    drift = (med(end, "pss_mib") - med(start, "pss_mib")) / med(start, "pss_mib") * 100
    anon_drift = (med(end, "anon_mib") - med(start, "anon_mib")) / med(start, "anon_mib") * 100
    checks = {
        "PSS": abs(drift) <= 5,
        "fds": med(end, "fds") <= max(x["fds"] for x in start),
        "threads": med(end, "threads") <= max(x["threads"] for x in start),
    }
    return all(checks.values()), checks, start, end, drift, anon_drift


def report(samples, args):
    ok, checks, start, end, drift, anon_drift = verdict(samples)
    med = lambda w, k: statistics.median(x[k] for x in w)
    first, last = start[0], samples[-1]
    load = Path("/proc/loadavg").read_text().split()[:3]
    span = last["t"] - first["t"]
    cpu = (last["cpu_s"] - first["cpu_s"]) / span * 100 if span > 0 else float("nan")
    after = [s for s in samples if s["t"] >= 59]
    window = f"{start[0]['t']:.0f}-{start[-1]['t']:.0f} s"
    lines = [
        f"Soak, {time.strftime('%Y-%m-%d %H:%M %Z')}: the toolbar for {last['t'] / 60:.1f} min,"
        f" sampled every {args.every:.0f} s",
        f"machine: {os.cpu_count()} CPUs, {wp.cpu_model()}, kernel {os.uname().release};"
        f" load average at the end {' '.join(load)}",
        f"processes at the end: {', '.join(f'{k} x{v}' for k, v in sorted(last['processes'].items()))}",
        f"medians of the samples at {window} (after 1 min) and of the last"
        f" {end[-1]['t'] - end[0]['t']:.0f} s (at the end)",
        "",
        "figure               after 1 min    at the end    goal",
        f"PSS of the tree      {med(start, 'pss_mib'):8.1f} MiB  {med(end, 'pss_mib'):8.1f} MiB  within 5 %"
        f" ({drift:+.2f} %)  {'met' if checks['PSS'] else 'MISSED'}",
        f"anonymous memory     {med(start, 'anon_mib'):8.1f} MiB  {med(end, 'anon_mib'):8.1f} MiB  for information"
        f" ({anon_drift:+.2f} %)",
        f"open fds             {med(start, 'fds'):8.0f}      {med(end, 'fds'):8.0f}      no growth (max after 1 min"
        f" {max(x['fds'] for x in start)})  {'met' if checks['fds'] else 'MISSED'}",
        f"threads              {med(start, 'threads'):8.0f}      {med(end, 'threads'):8.0f}      no growth (max after"
        f" 1 min {max(x['threads'] for x in start)})  {'met' if checks['threads'] else 'MISSED'}",
        "",
        f"from 1 min on: PSS {min(s['pss_mib'] for s in after):.1f}-{max(s['pss_mib'] for s in after):.1f} MiB,"
        f" anonymous {min(s['anon_mib'] for s in after):.1f}-{max(s['anon_mib'] for s in after):.1f} MiB,"
        f" fds {min(s['fds'] for s in after)}-{max(s['fds'] for s in after)},"
        f" threads {min(s['threads'] for s in after)}-{max(s['threads'] for s in after)}",
        f"CPU of the tree from 1 min to the end: {cpu:.2f} % of a core",
        f"verdict: {'met' if ok else 'MISSED'}",
    ]
    return "\n".join(lines)


if __name__ == "__main__":
    sys.exit(main())
