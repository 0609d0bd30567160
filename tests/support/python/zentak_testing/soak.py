# SPDX-FileCopyrightText: 2026 The zentak developers
# SPDX-License-Identifier: GPL-2.0-or-later
"""The soak's own programs, for every run of its whole stack (the soak and
the power-cut benchmark)."""

# A program on the Python module that owns row 2: a line a fifth of a
# second and a settings read beside it; it counts its writes and failures
# and says when the trigger's high byte is not the emulated module's 0.
STATUS_PROGRAM = r"""
import signal, sys, time, zentak
stop = False
def end(*_):
    global stop
    stop = True
signal.signal(signal.SIGTERM, end)
writes = failures = 0
with zentak.Module(0x3c) as module:
    while not stop:
        try:
            module.lcd.write(f"status {writes % 10000:04d}", row=2)
            if module.read_setting(18) != 0:
                print("trigger high byte changed", flush=True)
            writes += 1
        except zentak.BusError:
            failures += 1
        time.sleep(0.2)
print(f"writes {writes} failures {failures}", flush=True)
"""
