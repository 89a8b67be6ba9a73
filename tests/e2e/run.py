"""Runs the end-to-end tests against the real binary, headless.

    /usr/bin/python3 tests/e2e/run.py --binary build/pellix-toolbar [--jobs N] [files ...] [-k name]

Each job starts its own Xvfb, openbox and private D-Bus session, so the run
needs no display and nothing running. With several jobs each takes the next
test file from a common list: most of a test's time is a program starting
and settling, with a core left idle, so two desktops side by side take
little more than half the time of one. A file's tests always run together,
in one job, in order: the tests that share one program stay with it.
"""
import argparse
import io
import multiprocessing
import queue as queue_module
import sys
import time
import unittest
from pathlib import Path

HERE = Path(__file__).resolve().parent
sys.path.insert(0, str(HERE))
import harness  # noqa: E402

# The files that take longest (each some 25 to 35 s) start first, so that
# the jobs end together; the rest follow in name order.
LONGEST_FIRST = ["test_bridge", "test_startup", "test_bar", "test_shortcut", "test_wayland", "test_resilience",
                 "test_instance"]


def test_files(patterns):
    files = sorted({path.stem for pattern in patterns for path in HERE.glob(pattern)})
    return sorted(files, key=lambda name: LONGEST_FIRST.index(name) if name in LONGEST_FIRST else len(LONGEST_FIRST))


def run_file(name, names, stream):
    """Runs one test file on this job's desktop: (run, failures, errors, skipped, seconds)."""
    loader = unittest.TestLoader()
    if names:
        loader.testNamePatterns = [f"*{n}*" for n in names]
    suite = loader.loadTestsFromName(name)
    started = time.monotonic()
    result = unittest.TextTestRunner(stream=stream, verbosity=2).run(suite)
    return (result.testsRun, len(result.failures), len(result.errors), len(result.skipped),
            time.monotonic() - started)


def job(binary, names, queue, results):
    """One desktop, running the files it takes from `queue` until none is left."""
    harness.BINARY = binary
    harness.SESSION = harness.Session()
    try:
        while (name := queue.get()) is not None:
            out = io.StringIO()
            out.write(f"\n=== {name}\n")
            try:
                counts = run_file(name, names, out)
            except Exception as error:  # an import error: the file counts as one error
                out.write(f"{name}: {error!r}\n")
                counts = (0, 0, 1, 0, 0.0)
            results.put((name, out.getvalue(), counts))
    finally:
        harness.SESSION.close()
        results.put(None)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--binary", required=True)
    parser.add_argument("--jobs", type=int, default=1, help="desktops side by side")
    parser.add_argument("files", nargs="*", default=["test_*.py"], help="test files (glob patterns)")
    parser.add_argument("-k", dest="names", action="append", help="only tests whose name holds this text")
    args = parser.parse_args()
    binary = Path(args.binary).resolve()
    files = test_files(args.files)
    if not files:
        sys.exit(f"no test file matches {args.files}")

    # Fork, so that a job starts with this process's imports and nothing else:
    # nothing has been started yet.
    context = multiprocessing.get_context("fork")
    queue, results = context.Queue(), context.Queue()
    jobs = [context.Process(target=job, args=(binary, args.names, queue, results))
            for _ in range(max(1, min(args.jobs, len(files))))]
    # Then one end mark per job.
    for name in [*files, *[None] * len(jobs)]:
        queue.put(name)
    started = time.monotonic()
    for process in jobs:
        process.start()

    # Each file's report is printed whole when it ends, never interleaved.
    totals, seconds, running = [0, 0, 0, 0], {}, len(jobs)
    while running:
        try:
            item = results.get(timeout=2)
        except queue_module.Empty:
            # A job that died (killed, or crashed in C) says nothing more.
            if not any(process.is_alive() for process in jobs) and results.empty():
                break
            continue
        if item is None:
            running -= 1
            continue
        name, text, counts = item
        sys.stdout.write(text)
        sys.stdout.flush()
        totals = [a + b for a, b in zip(totals, counts[:4])]
        seconds[name] = counts[4]
    for process in jobs:
        process.join()

    run, failures, errors, skipped = totals
    missing = [name for name in files if name not in seconds]
    print(f"\n{run} tests in {len(seconds)} files, {time.monotonic() - started:.1f} s with {len(jobs)} job(s):"
          f" {failures} failures, {errors} errors, {skipped} skipped")
    # Where the time went.
    for name, secs in sorted(seconds.items(), key=lambda item: -item[1]):
        print(f"{secs:7.1f} s  {name}", file=sys.stderr)
    if missing or any(process.exitcode for process in jobs):
        print(f"a job ended early; files not run: {missing}", file=sys.stderr)
        sys.exit(1)
    sys.exit(0 if failures == errors == 0 and run > 0 else 1)


if __name__ == "__main__":
    main()
