"""Runs the end-to-end tests against the real binary, headless.

    /usr/bin/python3 tests/e2e/run.py --binary build/pellix-toolbar [files pattern] [-k name]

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
        result = unittest.TextTestRunner(verbosity=2).run(suite)
    finally:
        harness.SESSION.close()
    sys.exit(0 if result.wasSuccessful() else 1)


if __name__ == "__main__":
    main()
