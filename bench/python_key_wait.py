#!/usr/bin/env python3
# SPDX-FileCopyrightText: 2026 The zentak developers
# SPDX-License-Identifier: GPL-2.0-or-later
"""What Module.wait_key() costs while it waits, and how late its timeout
returns, on the emulated module.

    PYTHONPATH=BUILD/python zentak_emu -- python3 python_key_wait.py [SECONDS]

Each look at the key buffer is two transactions; under zentak_emu each is an
ioctl that umockdev serves through a socket, dearer than the board's
i2c-dev. Prints the figures; judges nothing.
"""
import statistics
import sys
import time

import zentak


def main():
    seconds = float(sys.argv[1]) if len(sys.argv) > 1 else 5.0
    module = zentak.Module(0x3c)
    cpu, wall = time.process_time(), time.monotonic()
    module.wait_key(timeout=seconds)
    share = 100 * (time.process_time() - cpu) / (time.monotonic() - wall)
    print(f"CPU while waiting {seconds:g} s: {share:.2f} % of a core "
          f"({1 / zentak.KEY_POLL_INTERVAL:.0f} looks a second)")

    late = []
    for timeout in (0, 0.01, 0.03, 0.1, 0.25) * 4:
        started = time.monotonic()
        module.wait_key(timeout=timeout)
        late.append(time.monotonic() - started - timeout)
    print(f"timeout kept: returned {min(late) * 1000:.2f} to {max(late) * 1000:.2f} ms after it "
          f"(median {statistics.median(late) * 1000:.2f} ms, {len(late)} waits of 0 to 250 ms)")


if __name__ == "__main__":
    main()
