# SPDX-FileCopyrightText: 2026 The zentak developers
# SPDX-License-Identifier: GPL-2.0-or-later
"""The processes below a pid, read from /proc, and files read whole."""

import os


def read_text(path):
    """A file's text, or "" when it cannot be read (not written yet)."""
    try:
        with open(path, errors="replace") as f:
            return f.read()
    except OSError:
        return ""


def _children(pid):
    try:
        with open(f"/proc/{pid}/task/{pid}/children") as f:
            return [int(c) for c in f.read().split()]
    except OSError:
        return []


def process_name(pid):
    """The command name of a process (its comm), or None once it is gone."""
    try:
        with open(f"/proc/{pid}/comm") as f:
            return f.read().strip()
    except OSError:
        return None


def process_exe(pid):
    """The file name of the program a process runs, or None."""
    try:
        return os.path.basename(os.readlink(f"/proc/{pid}/exe"))
    except OSError:
        return None


def descendants(pid):
    """Every process below pid (children, their children, ...)."""
    pending, found = [pid], []
    while pending:
        children = _children(pending.pop())
        found += children
        pending += children
    return found


def descendants_named(pid, name):
    """The processes below pid called name (by comm); the walk does not go
    below one it found."""
    pending, found = [pid], []
    while pending:
        for child in _children(pending.pop()):
            child_name = process_name(child)
            if child_name == name:
                found.append(child)
            elif child_name is not None:
                pending.append(child)
    return found
