#!/usr/bin/env python3
"""Checks that the build keeps the layers apart: each layer's sources are
compiled with the real flags of the build (compile_commands.json) against a
probe that includes one header, and a header of a higher layer, or GTK
outside the shell, must not be found.

    check_layers.py <build-dir>
"""
import json
import shlex
import subprocess
import sys
import tempfile
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]

# Per layer: headers it may include, then headers it must not reach.
RULES = {
    "core": (["core/result.h"],
             ["services/text.h", "commands/dispatcher.h", "shell/application.h", "host/run.h", "gtk/gtk.h"]),
    "services": (["core/platform.h", "services/text.h", "gio/gdesktopappinfo.h"],
                 ["commands/dispatcher.h", "shell/application.h", "host/run.h", "gtk/gtk.h"]),
    "commands": (["core/args.h", "services/weather.h", "commands/dispatcher.h"],
                 ["shell/application.h", "host/run.h", "gtk/gtk.h"]),
    "shell": (["core/platform.h", "shell/application.h", "gtk/gtk.h"],
              ["services/text.h", "commands/dispatcher.h", "host/run.h"]),
    # The calculator's helper program runs apart from the bar; it sees core's protocol only.
    "calculator": (["core/calculator_interface.h", "libqalculate/qalculate.h"],
                   ["services/text.h", "commands/dispatcher.h", "shell/application.h", "host/run.h", "gtk/gtk.h"]),
    "host": (["core/platform.h", "services/text.h", "commands/commands.h", "shell/application.h", "host/run.h"], []),
}


# The program's target of each layer (not the sanitizer copies). Its
# compile commands are found by the target's object folder: a target
# compiled in batches lists its batch files, not the layer's own.
TARGETS = {"core": "pellix_core", "services": "pellix_services", "commands": "pellix_commands",
           "shell": "pellix_shell", "calculator": "pellix-calculator", "host": "pellix-toolbar"}


def command_for(entries, layer):
    objects = f"CMakeFiles/{TARGETS[layer]}.dir/"
    for entry in entries:
        if objects in entry.get("output", entry["command"]) and entry["file"].endswith((".cpp", ".cxx")):
            return shlex.split(entry["command"]), entry["directory"], entry["file"]
    raise SystemExit(f"no source of layer {layer} in compile_commands.json")


def compiles(argv, directory, source, header, probe_dir):
    probe = Path(probe_dir) / "probe.cpp"
    probe.write_text(f'#include "{header}"\n' if "/" in header and not header.startswith("gtk/")
                     else f"#include <{header}>\n")
    args = []
    skip = False
    for arg in argv:
        if skip:
            skip = False
            continue
        if arg == "-o":
            skip = True
            continue
        if arg == source or arg in ("-c",):
            continue
        args.append(arg)
    args += ["-fsyntax-only", str(probe)]
    return subprocess.run(args, cwd=directory, capture_output=True, text=True).returncode == 0


def main():
    build = Path(sys.argv[1] if len(sys.argv) > 1 else "build").resolve()
    entries = json.loads((build / "compile_commands.json").read_text())
    problems = []
    with tempfile.TemporaryDirectory() as probe_dir:
        for layer, (allowed, forbidden) in RULES.items():
            argv, directory, source = command_for(entries, layer)
            for header in allowed:
                if not compiles(argv, directory, source, header, probe_dir):
                    problems.append(f"{layer} cannot include {header}")
            for header in forbidden:
                if compiles(argv, directory, source, header, probe_dir):
                    problems.append(f"{layer} can include {header}, which belongs above it")
    for p in problems:
        print("layers:", p)
    print("layers: ok" if not problems else f"layers: {len(problems)} problem(s)")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
