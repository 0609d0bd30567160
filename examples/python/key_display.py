#!/usr/bin/env python3
# SPDX-FileCopyrightText: 2026 The zentak developers
# SPDX-License-Identifier: GPL-2.0-or-later
"""Show each key pressed on the module's display, until COUNT keys came.

    key_display.py ADDRESS COUNT [BUS]

ADDRESS is the module's I2C address (0x3c), BUS a number N for /dev/i2c-N or
a device path (default: ZENTAK_I2C_BUS, else the board's bus). Exit status 0
when all came, 2 when the module did not answer.
"""
import sys

import zentak


def main(argv):
    if len(argv) not in (3, 4):
        print(__doc__.strip().splitlines()[2].strip(), file=sys.stderr)
        return 1
    address, count = int(argv[1], 0), int(argv[2])
    bus = argv[3] if len(argv) == 4 else None
    try:
        with zentak.Module(address, bus) as module:
            with module.hold():  # one screen
                module.lcd.clear()
                module.lcd.write("Press a key")
            # Each key as it comes; the wait sleeps between looks at the buffer.
            for seen, code in enumerate(module.iter_keys() if count > 0 else (), start=1):
                print(code, flush=True)
                module.lcd.write(f"Key {code:<3} ({seen} of {count})", row=2)
                if seen == count:
                    break
    except zentak.BusError as e:
        print(f"Error: {e.strerror}", file=sys.stderr)
        return 2
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
