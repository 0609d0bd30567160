#!/usr/bin/env python3
# SPDX-FileCopyrightText: 2026 The zentak developers
# SPDX-License-Identifier: GPL-2.0-or-later
"""Idle CPU of a bridge with the example panel beside one without, each under
zentak_emu and (with --nullbus) on a bus that answers at once, all on one
mosquitto on loopback. Prints CPU in % of a core, the loop's wake-ups a second
(voluntary context switches) and the key polls a second; judges nothing.
  panel_idle.py [--seconds S] [--nullbus PATH]   (ZENTAK_MQTT, ZENTAK_EMU set)"""

import argparse
import os
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness import WORK, Board, Broker, Pki  # noqa: E402

EXAMPLE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "panel.yaml.example")


def counters(pid):
    """CPU seconds (the scheduler's count: ticks are too coarse) and voluntary switches."""
    with open(f"/proc/{pid}/schedstat") as f:
        cpu = int(f.read().split()[0]) / 1e9
    switches = 0
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("voluntary_ctxt_switches:"):
                switches = int(line.split()[1])
    return cpu, switches


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--seconds", type=float, default=60)
    parser.add_argument("--nullbus", help="zentak_mqtt_nullbus: the bridge by itself")
    args = parser.parse_args()
    folder = tempfile.mkdtemp(prefix="panel-idle-", dir=WORK)
    pki = Pki(os.path.join(folder, "pki"))
    kinds = [("emulator", None), ("emulator", EXAMPLE)]
    if args.nullbus:
        kinds += [("null bus", None), ("null bus", EXAMPLE)]
    names = [f"board{n}" for n in range(len(kinds))]
    broker = Broker(folder, pki, boards=names)
    sub = broker.subscribe("zentak/+/bridge/availability")
    boards = []
    for name, (bus, panel) in zip(names, kinds):
        options = ["--keepalive", "60"] + (["--panel-file", panel] if panel else [])
        boards.append(Board(broker, name, bridge_options=options,
                            bridge=args.nullbus if bus == "null bus" else None))
    status = 0
    for name in names:
        if not sub.wait_for(lambda m, t=f"zentak/{name}/bridge/availability": m[2] == t and m[3] == "online",
                            timeout=30):
            print(f"FAILED: {name} never came online")
            status = 1
    # Past the start: discovery, the first pages and the retained states.
    time.sleep(2)
    pids = [b.bridge_pid() for b in boards]
    before = [counters(p) for p in pids]
    t0 = time.monotonic()
    time.sleep(args.seconds)
    elapsed = time.monotonic() - t0
    after = [counters(p) for p in pids]
    print(f"idle over {elapsed:.0f} s, key poll every 50 ms, mosquitto on loopback (TLS):")
    for (bus, panel), b, a in zip(kinds, before, after):
        cpu = (a[0] - b[0]) / elapsed * 100
        wakes = (a[1] - b[1]) / elapsed
        what = "the example panel" if panel else "no panel"
        print(f"  {bus:8}, {what:17}: CPU {cpu:.3f} % of a core, {wakes:.1f} wake-ups/s")
    for b in boards:
        code, err, _ = b.stop()
        if code != 0:
            print(f"FAILED: a bridge ended with status {code}: {err[-500:]}")
            status = 1
    sub.close()
    broker.stop()
    return status


if __name__ == "__main__":
    sys.exit(main())
