#!/usr/bin/env python3
# SPDX-FileCopyrightText: 2026 The zentak developers
# SPDX-License-Identifier: GPL-2.0-or-later

"""Writes a compilation database with each distinct compile of a file once.

A source compiled into several targets (tests/support/process.cpp into every
test program, a tool's main into its test and fault builds) has one entry per
target, and clang-tidy and cppcheck check a file once per entry. Entries of
one file whose preprocessed text and remaining flags are the same are the
same check: only the first stays. Entries that differ (a define the file
reads, another standard) all stay.

Usage: distinct-compiles.py IN/compile_commands.json OUT/compile_commands.json
"""

import collections
import hashlib
import json
import os
import shlex
import subprocess
import sys


def arguments(entry):
    return entry["arguments"] if "arguments" in entry else shlex.split(entry["command"])


def preprocessed_key(entry):
    """The preprocessed text's hash and the flags that are not -D, -I or -o."""
    args = arguments(entry)
    command, flags, skip = [], [], False
    for i, arg in enumerate(args):
        if skip:
            skip = False
            continue
        if arg == "-o":
            skip = True
            continue
        if arg == "-c":
            continue
        command.append(arg)
        if i > 0 and not arg.startswith(("-D", "-I", "-isystem")) and arg != entry["file"]:
            flags.append(arg)
    run = subprocess.run(command + ["-E", "-P", "-o", "-"], cwd=entry["directory"],
                         stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, check=False)
    if run.returncode != 0:
        return None  # cannot tell: the entry stays
    return hashlib.sha256(run.stdout).hexdigest(), tuple(flags)


def main():
    source, target = sys.argv[1], sys.argv[2]
    with open(source, encoding="utf-8") as f:
        entries = json.load(f)
    by_file = collections.defaultdict(list)
    for entry in entries:
        by_file[os.path.join(entry["directory"], entry["file"])].append(entry)
    kept, dropped = [], 0
    for group in by_file.values():
        if len(group) == 1:
            kept.extend(group)
            continue
        seen = set()
        for entry in group:
            key = preprocessed_key(entry)
            if key is not None and key in seen:
                dropped += 1
                continue
            seen.add(key)
            kept.append(entry)
    os.makedirs(os.path.dirname(target) or ".", exist_ok=True)
    with open(target, "w", encoding="utf-8") as f:
        json.dump(kept, f, indent=2)
    print(f"{len(kept)} compiles of {len(by_file)} files ({dropped} the same as another left out)")


if __name__ == "__main__":
    main()
