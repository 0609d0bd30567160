#!/usr/bin/env python3
# SPDX-FileCopyrightText: 2026 The zentak developers
# SPDX-License-Identifier: GPL-2.0-or-later
"""A fleet: N bridges, each on its own emulated module, on one mosquitto
(TLS, passwords, the ACL example). A controller sends a text to every board
and collects every key. Fails when a message is lost or a board does not show
its text; prints the figures: text to display (p50, p99) beside the module's
own floor for that text, key to event, idle CPU and RSS per bridge, broker
CPU.
  fleet.py [--boards N] [--idle SECONDS] [--rounds R]   (ZENTAK_MQTT, ZENTAK_EMU set)"""

import argparse
import json
import os
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness import WORK, Board, Broker, Pki, display_rows  # noqa: E402

KEYS_PER_BOARD = 3
SYMBOLS = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789"


def cpu_seconds(pid):
    # The scheduler's own count, in nanoseconds: clock ticks are too coarse
    # for a process that works a millisecond a second.
    with open(f"/proc/{pid}/schedstat") as f:
        return int(f.read().split()[0]) / 1e9


def memory_kib(pid):
    """RSS, and PSS (shared pages divided among the processes that map them)."""
    found = {}
    with open(f"/proc/{pid}/smaps_rollup") as f:
        for line in f:
            key, _, rest = line.partition(":")
            if key in ("Rss", "Pss"):
                found[key] = int(rest.split()[0])
    return found.get("Rss", 0), found.get("Pss", 0)


def idle_figures(pids, seconds):
    """CPU per process over an idle spell, in % of a core, and memory."""
    before = [cpu_seconds(p) for p in pids]
    t0 = time.monotonic()
    time.sleep(seconds)
    elapsed = time.monotonic() - t0
    cpu = [(cpu_seconds(p) - b) / elapsed * 100 for p, b in zip(pids, before)]
    return cpu, [memory_kib(p) for p in pids], elapsed


def percentile(values, p):
    values = sorted(values)
    return values[min(len(values) - 1, int(round(p / 100 * (len(values) - 1))))]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--boards", type=int, default=20)
    parser.add_argument("--idle", type=float, default=10)
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--nullbus", help="zentak_mqtt_nullbus, for the bridge's own figures")
    args = parser.parse_args()
    folder = tempfile.mkdtemp(prefix="fleet-", dir=WORK)
    pki = Pki(os.path.join(folder, "pki"))
    names = [f"board{n:02d}" for n in range(args.boards)]
    broker = Broker(folder, pki, boards=names)
    events = broker.subscribe("zentak/+/key", "zentak/+/display/row1", "zentak/+/bridge/availability")
    boards, started = [], {}
    # Each board's keys come a little apart, after every board is up.
    key_at = [4 + args.boards * 0.15 + i * 0.7 for i in range(KEYS_PER_BOARD)]
    for n, name in enumerate(names):
        keys = ",".join(f"{n % 8 + 1}@{t + n * 0.01:.2f}s" for t in key_at)
        started[name] = time.monotonic()
        boards.append(Board(broker, name, emu_options=["--keys", keys],
                            bridge_options=["--keepalive", "30"]))
    last_start = time.monotonic()
    failures = []
    for name in names:
        if not events.wait_for(lambda m, t=f"zentak/{name}/bridge/availability": m[2] == t and m[3] == "online" and not m[0], timeout=30):
            failures.append(f"{name} never came online")
    up = time.monotonic()

    # Text to every board, round after round: the time from the command to
    # the bridge's state, which it publishes once the module took the text.
    # Each board's texts go through a sender connected beforehand (one
    # mosquitto_pub -l each), so that a client's start-up and TLS handshake
    # are not counted.
    senders = {name: subprocess.Popen(
        broker.wrap(["mosquitto_pub"] + broker.client_args() +
                    ["-q", "1", "-l", "-t", f"zentak/{name}/display/row1/set"]),
        stdin=subprocess.PIPE, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, text=True)
        for name in names}
    # One text first (the ROM's ° included), as the sender is connected once the bridge has it.
    for name in names:
        senders[name].stdin.write(f"{name} 21°C\n")
        senders[name].stdin.flush()
    for name in names:
        if not events.wait_for(lambda m, t=f"zentak/{name}/display/row1", p=f"{name} 21°C": m[2] == t and m[3] == p, timeout=15):
            failures.append(f"{name}: its sender's first text never showed")
    latencies, texts = [], {}
    for r in range(args.rounds):
        sent = {}
        for name in names:
            # Every cell differs from the round before, so the whole row goes
            # and the floor below holds; no text comes twice in 62 rounds.
            texts[name] = "".join(SYMBOLS[(r + j) % len(SYMBOLS)] for j in range(15))
            sent[name] = time.monotonic()
            senders[name].stdin.write(texts[name] + "\n")
            senders[name].stdin.flush()
        for name in names:
            m = events.wait_for(lambda m, t=f"zentak/{name}/display/row1", p=texts[name]: m[2] == t and m[3] == p, timeout=15)
            if m is None:
                failures.append(f"{name}: no state for round {r}")
            else:
                latencies.append((m[4] - sent[name]) * 1000)
    for sender in senders.values():
        sender.stdin.close()
        try:
            sender.wait(timeout=10)
        except subprocess.TimeoutExpired:
            sender.kill()
            sender.wait()
    # The module's own floor for one text of L characters: its cursor and L
    # bytes, then its 5 ms a character.
    length = len(texts[names[0]])
    floor_ms = 5 * length

    # Every key once.
    deadline = time.monotonic() + max(key_at) + 10
    wanted = args.boards * KEYS_PER_BOARD
    while time.monotonic() < deadline:
        got = [m for m in events.seen if m[2].endswith("/key")]
        if len(got) >= wanted:
            break
        events.wait_for(lambda m: False, timeout=0.2)
    events.drain(0.5)
    key_events = [m for m in events.seen if m[2].endswith("/key")]
    per_board = {name: [m for m in key_events if m[2] == f"zentak/{name}/key"] for name in names}
    for n, name in enumerate(names):
        codes = [json.loads(m[3])["code"] for m in per_board[name]]
        if codes != [n % 8 + 1] * KEYS_PER_BOARD:
            failures.append(f"{name}: keys {codes}, wanted {[n % 8 + 1] * KEYS_PER_BOARD}")
        if any(m[0] for m in per_board[name]):
            failures.append(f"{name}: a key came retained")
    key_latency = []
    for n, name in enumerate(names):
        for i, m in enumerate(per_board[name][:KEYS_PER_BOARD]):
            key_latency.append((m[4] - started[name] - key_at[i] - n * 0.01) * 1000)

    # Idle: nothing sent, the bridges only poll their key buffers.
    pids = [b.bridge_pid() for b in boards]
    cpu_all, memory, elapsed = idle_figures(pids + [broker.process.pid], args.idle)
    idle, broker_idle = cpu_all[:-1], cpu_all[-1]
    memory = memory[:-1]
    for b, name in zip(boards, names):
        status, err, report = b.stop()
        if status != 0:
            failures.append(f"{name}: status {status}: {err}")
        if display_rows(report)[:1] != [texts[name].ljust(16)]:
            failures.append(f"{name} shows {display_rows(report)}, not {texts[name]!r}")
    events.close()

    print(f"fleet: {args.boards} bridges on one broker, {args.rounds} texts each, "
          f"{len(key_events)} of {wanted} keys; all online {up - last_start:.1f} s after the last start")
    print(f"text to display ({length} characters): p50 {statistics.median(latencies):.1f} ms, "
          f"p99 {percentile(latencies, 99):.1f} ms; the module's own floor {floor_ms} ms "
          f"({length} x 5 ms, besides {length + 1} transactions)")
    if key_latency:
        print(f"key to event (from its time in the key buffer): p50 {statistics.median(key_latency):.0f} ms, "
              f"p99 {percentile(key_latency, 99):.0f} ms (polls every 50 ms; includes zentak_emu's start)")
    rss, pss = [m[0] for m in memory], [m[1] for m in memory]
    print(f"under zentak_emu, idle over {elapsed:.0f} s: CPU per bridge mean {statistics.mean(idle):.3f} %, "
          f"max {max(idle):.3f} % of a core (each poll a round trip through umockdev); "
          f"RSS mean {statistics.mean(rss) / 1024:.2f} MiB, PSS {statistics.mean(pss) / 1024:.2f} MiB")
    print(f"broker CPU while idle: {broker_idle:.3f} % of a core")
    if args.nullbus:
        # The same bridges on a bus that answers at once: what a bridge costs
        # by itself, as on a board, where a poll is two i2c-dev ioctls.
        alone = [Board(broker2, name, bridge=args.nullbus, bridge_options=["--keepalive", "30"])
                 for broker2 in [Broker(os.path.join(folder, "alone"), pki, boards=names)] for name in names]
        time.sleep(2)
        cpu, memory, elapsed = idle_figures([b.bridge_pid() for b in alone], args.idle)
        rss, pss = [m[0] for m in memory], [m[1] for m in memory]
        for b in alone:
            b.stop()
        alone[0].broker.stop()
        print(f"the bridge alone (a bus that answers at once), idle over {elapsed:.0f} s: CPU mean "
              f"{statistics.mean(cpu):.3f} %, max {max(cpu):.3f} % of a core (goal <= 0.2 %); RSS mean "
              f"{statistics.mean(rss) / 1024:.2f} MiB, PSS {statistics.mean(pss) / 1024:.2f} MiB "
              f"(goal RSS <= 4 MiB; RSS counts libc, libcrypto and libstdc++ whole in each)")
    broker.stop()
    for f in failures:
        print("FAILED: " + f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
