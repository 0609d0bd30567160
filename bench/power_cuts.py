#!/usr/bin/env python3
# SPDX-FileCopyrightText: 2026 The zentak developers
# SPDX-License-Identifier: GPL-2.0-or-later
"""Power cuts under the stack: zentak_keyd, zentak-mqtt and Debian's LCDd
with the driver and a client on one emulated module that loses power for
200 ms every EVERY seconds. From each return of the module, the time until
the emulator's live view shows the client's screen again, p50/p99 against
the bound (the driver's Refresh= interval plus the redraw's bus time: a cut
between two flushes of an unchanging screen shows no failure to act on),
and whether the screen was right at the end.

    bench/power_cuts.py [--every S] [--minutes M | --cuts N] [BUILD_DIR]

The figures are printed, never judged: the status is non-zero only when a
program is missing or the stack could not run."""

import argparse
import os
import subprocess
import sys
import tempfile

import fault_matrix

REFRESH = 2      # s, Refresh= of the driver
REDRAW = 0.2     # s, the whole display's bus time (zentak-lcdproc(5))


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("build", nargs="?", default="build/host")
    ap.add_argument("--every", type=float, default=10)
    ap.add_argument("--minutes", type=float, default=10)
    ap.add_argument("--cuts", type=int, help="this many cuts instead of --minutes")
    args = ap.parse_args()
    b = args.build
    count = args.cuts or max(1, int(args.minutes * 60 / args.every))
    tools = dict(emu=f"{b}/emulator/zentak_emu", keyd=f"{b}/keyd/zentak_keyd")
    mqtt, lcdd = f"{b}/mqtt/zentak-mqtt", "/usr/sbin/LCDd"
    for program in (tools["emu"], tools["keyd"], mqtt, lcdd):
        if not os.access(program, os.X_OK):
            print(f"Error: {program} is not here", file=sys.stderr)
            return 1
    if not os.path.exists(f"{b}/lcdproc/zentak.so") or subprocess.run(
            ["sh", "-c", "command -v mosquitto"], capture_output=True).returncode:
        print("Error: the LCDd driver is not built or mosquitto is not installed", file=sys.stderr)
        return 1
    scratch = tempfile.TemporaryDirectory()
    os.environ.update(ZENTAK_MQTT=mqtt, ZENTAK_EMU=tools["emu"], TEST_TMPDIR=scratch.name,
                      LCDD=lcdd, ZENTAK_LCDD_DRIVER_DIR=f"{b}/lcdproc")
    os.environ.setdefault("ZENTAK_ADDRESS", "0x3c")
    here = os.path.dirname(os.path.abspath(__file__))
    for folder in (("tests", "support", "python"), ("mqtt", "tests"), ("lcdproc", "tests")):
        sys.path.insert(0, os.path.join(here, "..", *folder))
    import harness
    fault_matrix.BROKER["broker"] = harness.Broker(
        os.path.join(scratch.name, "broker"), harness.Pki(os.path.join(scratch.name, "pki")),
        boards=["stack"])
    print(f"power cuts: 200 ms every {args.every:g} s, {count} of them "
          f"({count * args.every / 60:.1f} min), under zentak_keyd, zentak-mqtt and LCDd "
          f"(Refresh={REFRESH}) with a client, read from the emulator's live view as it draws",
          flush=True)
    try:
        recovered, never, exited, wrong_at_end = fault_matrix.power_cuts(
            tools, args.every, count, refresh=REFRESH, with_end=True)
    finally:
        fault_matrix.BROKER["broker"].stop()
    bound = 1000 * (REFRESH + REDRAW)
    if recovered:
        ms = [1000 * t for t in recovered]
        over = sum(t > bound for t in ms)
        print(f"  from the module's return to the client's screen whole again: p50 "
              f"{fault_matrix.percentile(ms, 50):.0f} ms, p99 {fault_matrix.percentile(ms, 99):.0f} "
              f"ms, max {max(ms):.0f} ms ({len(ms)} cuts timed); bound {bound:.0f} ms "
              f"(Refresh= {REFRESH} s + {REDRAW * 1000:.0f} ms redraw), {over} over it")
    print(f"  cuts after which the screen never came back: {never}; the stack ended early: "
          f"{'yes' if exited else 'no'}; cells of the client's row wrong at the end: "
          f"{wrong_at_end}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
