#!/usr/bin/env python3
# SPDX-FileCopyrightText: 2026 The zentak developers
# SPDX-License-Identifier: GPL-2.0-or-later
#
# The whole stack on one emulated module, for a while: zentak_keyd (dry run)
# reading the keys, Debian's LCDd with the driver and a client that changes
# its screen every second, zentak monitor, a Python program that writes a
# status line and reads a setting every 200 ms, and zentak_tune, while keys
# and touches arrive and the module stops answering for a few seconds and
# comes back. Checked: every key reaches keyd exactly once and in order, the
# display's rows each hold one writer's whole text (LCDd redraws its screen
# after the status line's writes), no program dies of a
# signal or hangs, the long-running programs' memory stays flat (RSS at the
# end within 5 % of its value after the first minute, or the first third of
# a shorter run) and every pause is long enough. Figures are printed.
#
#   whole_stack.py [--minutes N]     (default: one minute)
#
# Environment: ZENTAK_EMU, ZENTAK_KEYD, ZENTAK (the command), ZENTAK_TUNE,
# LCDD, ZENTAK_LCDD_DRIVER_DIR, PYTHONPATH with the zentak module.
import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

from zentak_testing import (STATUS_PROGRAM, Emulated, LcdprocClient, descendants, dry_run_presses,
                            free_port, lcdd_config, read_text as read, wait_for_port)

STACK = r"""
out=$1
$ZENTAK_KEYD --dry-run --interval 20 > $out/keyd.out 2> $out/keyd.err &
echo $! > $out/keyd.pid
$LCDD -f -c $out/LCDd.conf > $out/lcdd.log 2>&1 &
echo $! > $out/lcdd.pid
python3 $out/status.py > $out/status.out 2> $out/status.err &
echo $! > $out/status.pid
( while [ ! -e $out/stop ]; do
    $ZENTAK -a 0x3c monitor --interval 250 --count 40 > /dev/null 2>> $out/monitor.err
    echo $? >> $out/monitor.status
  done ) &
( while [ ! -e $out/stop ]; do
    $ZENTAK_TUNE 0x3c 3 > /dev/null 2>> $out/tune.err
    echo $? >> $out/tune.status
  done ) &
while [ ! -e $out/stop ]; do sleep 0.1; done
# LCDd by SIGKILL: on SIGTERM it would show its goodbye, not the last screen.
kill -KILL $(cat $out/lcdd.pid)
kill -INT $(cat $out/keyd.pid)
kill -TERM $(cat $out/status.pid)
wait $(cat $out/keyd.pid); echo "keyd $?" >> $out/ends
wait $(cat $out/status.pid); echo "status $?" >> $out/ends
wait $(cat $out/lcdd.pid); echo "lcdd $?" >> $out/ends
wait
"""

def rss_kib(pid):
    """(name, resident KiB) of a process, or None once it is gone."""
    try:
        with open(f"/proc/{pid}/status") as f:
            text = f.read()
        return (re.search(r"^Name:\s+(\S+)", text, re.M).group(1),
                int(re.search(r"^VmRSS:\s+(\d+)", text, re.M).group(1)))
    except (OSError, AttributeError):
        return None


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--minutes", type=float, default=1.0)
    duration = parser.parse_args().minutes * 60
    env = dict(os.environ)
    for name in ["ZENTAK_EMU", "ZENTAK_KEYD", "ZENTAK", "ZENTAK_TUNE", "LCDD",
                 "ZENTAK_LCDD_DRIVER_DIR"]:
        if not env.get(name) or not os.path.exists(env[name]):
            print(f"FAILED: {name} must name its program or folder ({env.get(name)!r})")
            return 1

    # Keys every 1.3 s, every other one a touch of the channel of that code;
    # the module is away for 3 s at 40 % of the run.
    outage_at, outage_len = round(duration * 0.4, 1), 3.0
    keys, touches, expected = [], [], []
    t, n = 1.0, 0
    while t < duration - 6:
        code = n % 8 + 1
        (touches if n % 2 else keys).append(f"{code}@{t:.1f}s" + ("+300ms" if n % 2 else ""))
        expected.append(code)
        t, n = t + 1.3, n + 1

    out = tempfile.mkdtemp(prefix="zentak-soak-")
    port = free_port()
    with open(f"{out}/LCDd.conf", "w") as f:
        f.write(lcdd_config(port, env["ZENTAK_LCDD_DRIVER_DIR"], section="Keys=none\n"))
    with open(f"{out}/status.py", "w") as f:
        f.write(STATUS_PROGRAM)
    with open(f"{out}/stack.sh", "w") as f:
        f.write(STACK)
    emu = Emulated(["/bin/sh", f"{out}/stack.sh", out], report=f"{out}/report", keys=",".join(keys),
                   touch=",".join(touches), outage=f"{outage_at}s+{outage_len}s", env=env,
                   stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    started = time.monotonic()
    failures = []
    wait_for_port(port, 10, alive=emu.running, what="LCDd")
    client = LcdprocClient(port)
    for line in ["hello", "client_set -name soak", "screen_add s", "screen_set s -priority foreground",
                 "widget_add s t string"]:
        client.ask(line)
    first_rss, ticks = None, 0
    sample_at = min(60.0, duration / 3)
    while time.monotonic() - started < duration:
        ticks += 1
        try:
            client.ask(f'widget_set s t 1 1 "tick {ticks:04d}"')
        except (OSError, AssertionError) as e:
            failures.append(f"the LCDd client at tick {ticks}: {e}")
            break
        if first_rss is None and time.monotonic() - started >= sample_at:
            first_rss = {p: rss_kib(p) for p in descendants(emu.pid)}
        time.sleep(max(0.0, started + ticks - time.monotonic()))
    last_rss = {p: rss_kib(p) for p in descendants(emu.pid)}
    open(f"{out}/stop", "w").close()
    _, _, emu_err, killed = emu.finish(timeout=30)
    if killed:
        failures.append("the stack did not end within 30 s of being told to")

    # Every key once, in order, to keyd.
    got = dry_run_presses(read(f"{out}/keyd.out"))
    if got != expected:
        failures.append(f"keyd got {got}, want {expected}")
    ends = read(f"{out}/ends")
    for who, status in [("keyd", 0), ("status", 0), ("lcdd", 137)]:
        if not re.search(rf"^{who} {status}$", ends, re.M):
            failures.append(f"{who} did not end well: {ends!r}")
    # Restarted programs: a completed run or a module that did not answer, never a signal.
    for name in ["monitor", "tune"]:
        statuses = read(f"{out}/{name}.status").split()
        bad = [s for s in statuses if s not in ("0", "2")]
        if not statuses or bad:
            failures.append(f"{name} ended with {statuses}")
        print(f"{name}: {len(statuses)} runs, {statuses.count('2')} ended by the outage")
    status_out = read(f"{out}/status.out")
    m = re.search(r"^writes (\d+) failures (\d+)$", status_out, re.M)
    # Each round is the write's 5 ms a character and a 200 ms sleep.
    if not m or int(m.group(1)) < duration * 2:
        failures.append(f"the status program: {status_out!r} {read(out + '/status.err')!r}")
    else:
        print(f"status program: {m.group(1)} writes, {m.group(2)} failed in the outage")

    report = emu.report
    rows = report.display()
    # LCDd draws its whole screen again after another program wrote, so row
    # 2 holds the status line or LCDd's own blank row, whole either way.
    if len(rows) != 2 or not re.fullmatch(r"tick \d{4} {7}", rows[0]) or \
            not re.fullmatch(r"status \d{4} {5}| {16}", rows[1]):
        failures.append(f"the display rows are not each one writer's whole text: {rows}")
    if "pauses: all long enough" not in report:
        failures.append("a pause was too short:\n" + report)
    if "not understood" in report:
        failures.append("the module was sent what it does not understand:\n" + report)
    print(f"transactions: {re.search(r'transactions: (.*)', report).group(1) if 'transactions:' in report else '?'}")

    # Memory of the programs that ran throughout.
    for pid, after in sorted(last_rss.items()):
        before = (first_rss or {}).get(pid)
        if before is None or after is None or after[0] not in ("zentak_keyd", "LCDd", "python3"):
            continue
        growth = (after[1] - before[1]) / before[1] * 100
        print(f"RSS {after[0]}: {before[1]} KiB after {sample_at:.0f} s, {after[1]} KiB at the end "
              f"({growth:+.1f} %)")
        if growth > 5:
            failures.append(f"{after[0]}'s memory grew {growth:.1f} %")
    if len([1 for v in last_rss.values() if v and v[0] in ("zentak_keyd", "LCDd", "python3")]) < 3:
        failures.append(f"not every long-running program was found: {last_rss}")
    print(f"keys: {len(got)} of {len(expected)} to keyd; {ticks} screens from the client; "
          f"{duration:.0f} s with the module away {outage_len:.0f} s at {outage_at:.0f} s")
    for f in failures:
        print("FAILED:", f)
    if failures:
        print("--- LCDd's log\n" + read(f"{out}/lcdd.log")[-2000:])
        print("--- keyd's log\n" + read(f"{out}/keyd.err")[-2000:])
        print("--- the emulator\n" + emu_err[-2000:])
    if failures:
        print("results in", out)
    else:
        shutil.rmtree(out, ignore_errors=True)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
