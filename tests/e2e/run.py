"""Runs the end-to-end tests against the real binary, headless.

    /usr/bin/python3 tests/e2e/run.py --binary build/pellix-toolbar [files pattern] [-k name]

Starts its own Xvfb, openbox and private D-Bus session, so it needs no
display and nothing running.
"""
import argparse
import sys
import time
import unittest
from collections import defaultdict
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import harness  # noqa: E402


class TimedResult(unittest.TextTestResult):
    """Also keeps how long each test file took, for the summary at the end:
    the time since the test before ended, so that a file's class and module
    fixtures count for it."""

    def __init__(self, *args, **kwargs):
        super().__init__(*args, **kwargs)
        self.seconds = defaultdict(float)
        self._last = time.monotonic()

    def stopTest(self, test):
        super().stopTest(test)
        now = time.monotonic()
        self.seconds[type(test).__module__] += now - self._last
        self._last = now


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--binary", required=True)
    parser.add_argument("pattern", nargs="?", default="test_*.py", help="test files")
    parser.add_argument("-k", dest="names", action="append", help="only tests whose name holds this text")
    args = parser.parse_args()
    harness.BINARY = Path(args.binary).resolve()
    harness.SESSION = harness.Session()
    try:
        loader = unittest.TestLoader()
        if args.names:
            loader.testNamePatterns = [f"*{name}*" for name in args.names]
        suite = loader.discover(str(Path(__file__).parent), pattern=args.pattern)
        result = unittest.TextTestRunner(verbosity=2, resultclass=TimedResult).run(suite)
        # Where the time went.
        for module, seconds in sorted(result.seconds.items(), key=lambda item: -item[1]):
            print(f"{seconds:7.1f} s  {module}", file=sys.stderr)
    finally:
        harness.SESSION.close()
    sys.exit(0 if result.wasSuccessful() else 1)


if __name__ == "__main__":
    main()
