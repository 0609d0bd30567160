#!/usr/bin/env python3
# SPDX-FileCopyrightText: 2026 The zentak developers
# SPDX-License-Identifier: GPL-2.0-or-later
"""Print the keypad settings, or change some: NAME=VALUE arguments.

    settings.py ADDRESS [NAME=VALUE ...]     e.g. settings.py 0x3c trigger=120 debounce=4
"""
import sys

import zentak

NAMES = ("trigger", "hyst", "key_ptr", "key_size", "debounce", "repeat", "timebase", "default_bl")


def main(argv):
    if len(argv) < 2:
        print(__doc__.strip().splitlines()[2].strip(), file=sys.stderr)
        return 1
    try:
        with zentak.Module(int(argv[1], 0)) as module:
            for change in argv[2:]:
                name, _, value = change.partition("=")
                if name not in NAMES:
                    print(f"Error: no setting {name!r}; settings: {', '.join(NAMES)}",
                          file=sys.stderr)
                    return 1
                setattr(module.settings, name, int(value, 0))
            for name in NAMES:
                print(f"{name} {getattr(module.settings, name)}")
    except ValueError as e:
        print(f"Error: {e}", file=sys.stderr)
        return 1
    except zentak.BusError as e:
        print(f"Error: {e.strerror}", file=sys.stderr)
        return 2
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
