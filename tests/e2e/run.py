"""Runs the end-to-end tests against the real binary, headless.

    /usr/bin/python3 tests/e2e/run.py --binary build/pellix-toolbar [pattern]

Starts its own Xvfb, openbox and private D-Bus session, so it needs no
display and nothing running.
"""
import argparse
import sys
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import harness  # noqa: E402


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--binary", required=True)
    parser.add_argument("pattern", nargs="?", default="test_*.py")
    args = parser.parse_args()
    harness.BINARY = Path(args.binary).resolve()
    harness.SESSION = harness.Session()
    try:
        suite = unittest.defaultTestLoader.discover(str(Path(__file__).parent), pattern=args.pattern)
        result = unittest.TextTestRunner(verbosity=2).run(suite)
    finally:
        harness.SESSION.close()
    sys.exit(0 if result.wasSuccessful() else 1)


if __name__ == "__main__":
    main()
