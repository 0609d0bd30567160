#!/usr/bin/env python3
# SPDX-FileCopyrightText: 2026 The zentak developers
# SPDX-License-Identifier: GPL-2.0-or-later
"""Power cuts under the whole stack of the soak (tests/soak/whole_stack.py)
and the bridge, on one emulated module that loses power for 200 ms every
EVERY seconds. From each return of the module, the time until the display is
whole again as its programs set it, read from the emulator's state log
(zentak_emu --state-log), p50/p99/max against the bound; the cuts after which
it never came back whole, and what was wrong at the end.

    bench/power_cuts.py [--every S] [--minutes M | --cuts N] [BUILD_DIR]

Who owns what, as in the soak, with the bridge beside it:
  - LCDd (driver Refresh=2, Backlight=800) and its client: row 1 (text, a bar
    and a heart, so custom characters), the custom characters in view, the
    underline cursor at column 3 of row 2, and the backlight;
  - the soak's status program: row 2 ("status NNNN" every 200 ms); LCDd
    draws its whole screen again after another program wrote, so row 2 holds
    the status line or LCDd's blank row, and the cursor stands where LCDd put
    it whenever LCDd drew last;
  - zentak-mqtt (--refresh-interval 2): the contrast, set once over MQTT;
  - zentak_keyd (dry run), zentak monitor and zentak_tune (restarted when
    they end) read the keys and channels and own nothing shown.
The display is whole when every part is its owner's: both rows, the pattern
of every custom character in view, display and cursor on, blink off, the
cursor's place, backlight and contrast.

The figures are printed, never judged: the status is non-zero only when a
program is missing or the stack could not run or never set the display up."""

import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

REFRESH = 2          # s, Refresh= of the driver and the bridge's --refresh-interval
REDRAW = 0.2         # s, the whole display's bus time (zentak-lcdproc(5))
CUT = 0.2            # s without power
FIRST = 5.0          # s before the first cut: the stack set up
CONTRAST = 77        # the bridge's
LCDD_BACKLIGHT = 800  # of 1000, LCDd's
CLIENT_TEXT = "cuts"

STACK = r"""
out=$1
$ZENTAK_KEYD --dry-run --interval 20 > $out/keyd.out 2> $out/keyd.err &
echo $! > $out/keyd.pid
$LCDD -f -c $out/LCDd.conf > $out/lcdd.log 2>&1 &
echo $! > $out/lcdd.pid
python3 $out/status.py > $out/status.out 2> $out/status.err &
echo $! > $out/status.pid
$ZENTAK_MQTT $BRIDGE_OPTIONS > $out/bridge.log 2>&1 &
echo $! > $out/bridge.pid
( while [ ! -e $out/stop ]; do
    $ZENTAK -a 0x3c monitor --interval 250 --count 40 > /dev/null 2>> $out/monitor.err
    echo $? >> $out/monitor.status
  done ) &
( while [ ! -e $out/stop ]; do
    $ZENTAK_TUNE 0x3c 3 > /dev/null 2>> $out/tune.err
    echo $? >> $out/tune.status
  done ) &
while [ ! -e $out/stop ]; do sleep 0.1; done
for p in keyd lcdd status bridge; do
  kill -0 $(cat $out/$p.pid) 2>/dev/null || echo "$p ended early" >> $out/ends
done
kill -KILL $(cat $out/lcdd.pid)
kill -INT $(cat $out/keyd.pid)
kill -TERM $(cat $out/status.pid) $(cat $out/bridge.pid)
wait
"""

LINE = re.compile(r"^(\d+\.\d+) i2c-\d+ 0x[0-9a-f]{2} rows=([0-9a-f]{64}) cgram=([0-9a-f]{128}) "
                  r"display=(\w+) cursor=(\w+) blink=(\w+) address=(\w+:0x[0-9a-f]{2}) "
                  r"backlight=(\d+) contrast=(\d+) mode=(\d+)$")
STATUS_ROW = re.compile(rb"status \d{4} {5}")


class Shown:
    """One line of the state log: what the module showed from time t on."""

    def __init__(self, m):
        self.t = float(m.group(1))
        raw = bytes.fromhex(m.group(2))
        self.rows = (raw[:16], raw[16:])
        self.cgram = bytes.fromhex(m.group(3))
        self.control = (m.group(4), m.group(5), m.group(6))
        self.address = m.group(7)
        self.backlight, self.contrast = int(m.group(8)), int(m.group(9))

    def pattern(self, code):
        slot = code % 8
        return self.cgram[slot * 8:slot * 8 + 8]


def read_log(path):
    shown = []
    with open(path) as f:
        for line in f:
            m = LINE.match(line.rstrip("\n"))
            if m:
                shown.append(Shown(m))
    return shown


def text(row):
    return "".join(chr(c) if 32 <= c < 127 else f"<{c}>" for c in row)


def wrong_parts(s, want):
    """What of s is not its owner's, {part: in words} (empty: whole)."""
    wrong = {}
    if s.rows[0] != want.rows[0]:
        wrong["row 1"] = f"row 1 |{text(s.rows[0])}|"
    lcdd_last = s.rows[1] == want.rows[1]
    if not lcdd_last and not STATUS_ROW.fullmatch(s.rows[1]):
        wrong["row 2"] = f"row 2 |{text(s.rows[1])}|"
    for code in sorted({c % 8 for c in want.rows[0] if c < 16}):
        if s.pattern(code) != want.pattern(code):
            wrong[f"character {code}"] = f"custom character {code} {s.pattern(code).hex()}"
    if s.control != want.control:
        wrong["control"] = "display/cursor/blink " + "/".join(s.control)
    if lcdd_last and s.address != want.address:
        wrong["cursor"] = f"cursor at {s.address}"
    if s.backlight != want.backlight:
        wrong["backlight"] = f"backlight {s.backlight}"
    if s.contrast != want.contrast:
        wrong["contrast"] = f"contrast {s.contrast}"
    return wrong


def percentile(values, p):
    values = sorted(values)
    return values[min(len(values) - 1, int(round(p / 100 * (len(values) - 1))))]


def lines_of(path):
    try:
        with open(path) as f:
            return f.read()
    except OSError:
        return ""


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("build", nargs="?", default="build/host")
    ap.add_argument("--every", type=float, default=10)
    ap.add_argument("--minutes", type=float, default=10)
    ap.add_argument("--cuts", type=int, help="this many cuts instead of --minutes")
    ap.add_argument("--keep", action="store_true", help="keep the run's folder (its logs)")
    args = ap.parse_args()
    b = os.path.abspath(args.build)
    count = args.cuts or max(1, int(args.minutes * 60 / args.every))
    programs = dict(ZENTAK_EMU=f"{b}/emulator/zentak_emu", ZENTAK_KEYD=f"{b}/keyd/zentak_keyd",
                    ZENTAK=f"{b}/tools/zentak/zentak", ZENTAK_TUNE=f"{b}/zentak_tune",
                    ZENTAK_MQTT=f"{b}/mqtt/zentak-mqtt", LCDD="/usr/sbin/LCDd")
    for program in programs.values():
        if not os.access(program, os.X_OK):
            print(f"Error: {program} is not here", file=sys.stderr)
            return 1
    if not os.path.exists(f"{b}/lcdproc/zentak.so") or not os.path.isdir(f"{b}/python/zentak") \
            or shutil.which("mosquitto") is None:
        print("Error: the LCDd driver or the Python module is not built, or mosquitto is not "
              "installed", file=sys.stderr)
        return 1
    here = os.path.dirname(os.path.abspath(__file__))
    for folder in (("tests", "support", "python"), ("mqtt", "tests")):
        sys.path.insert(0, os.path.join(here, "..", *folder))
    os.environ.update(ZENTAK_MQTT=programs["ZENTAK_MQTT"], ZENTAK_EMU=programs["ZENTAK_EMU"])
    import harness

    out = tempfile.mkdtemp(prefix="zentak-cuts-")
    broker = harness.Broker(os.path.join(out, "broker"), harness.Pki(os.path.join(out, "pki")),
                            boards=["stack"])
    try:
        return run(args, count, programs, b, out, broker)
    finally:
        broker.stop()
        if not args.keep:
            shutil.rmtree(out, ignore_errors=True)
        else:
            print(f"  the run's folder: {out}")


def run(args, count, programs, b, out, broker):
    """The stack under the cuts in out, then the figures; main's status."""
    from zentak_testing import (STATUS_PROGRAM, Emulated, LcdprocClient, free_port, lcdd_config,
                                wait_for_port)
    with open(f"{out}/password", "w") as f:
        f.write("stack-secret\n")
    os.chmod(f"{out}/password", 0o600)
    bridge = ["--host", broker.host, "--port", str(broker.port), "--tls-ca-file", broker.pki.ca,
              "--username", "stack", "--password-file", f"{out}/password",
              "--prefix", "zentak/stack", "--keepalive", "5", "--readings-interval", "0",
              # A cut while another program holds the module shows the bridge
              # no failure: its refresh covers that, as LCDd's Refresh= does.
              "--refresh-interval", str(REFRESH)]
    port = free_port()
    with open(f"{out}/LCDd.conf", "w") as f:
        f.write(lcdd_config(port, f"{b}/lcdproc", section=f"Keys=none\nRefresh={REFRESH}\n"
                            f"Backlight={LCDD_BACKLIGHT}\n"))
    with open(f"{out}/status.py", "w") as f:
        f.write(STATUS_PROGRAM)
    with open(f"{out}/stack.sh", "w") as f:
        f.write(STACK)
    returns = [FIRST + i * args.every + CUT for i in range(count)]
    cuts = ",".join(f"{round((r - CUT) * 1000)}ms+{round(CUT * 1000)}ms" for r in returns)
    env = dict(os.environ, **programs, BRIDGE_OPTIONS=" ".join(bridge), ZENTAK_ADDRESS="0x3c",
               PYTHONPATH=os.pathsep.join(filter(None, [f"{b}/python",
                                                        os.environ.get("PYTHONPATH")])))
    print(f"power cuts: {CUT * 1000:.0f} ms every {args.every:g} s, {count} of them "
          f"({count * args.every / 60:.1f} min), under zentak_keyd, LCDd (Refresh={REFRESH}) "
          f"with a client, the status program, zentak monitor, zentak_tune and zentak-mqtt; "
          f"the whole display read from the emulator's state log", flush=True)
    subscription = broker.subscribe("zentak/stack/#")
    emu = Emulated(["/bin/sh", f"{out}/stack.sh", out], report=f"{out}/report",
                   options=["--state-log", f"{out}/states", "--power-cut", cuts], env=env,
                   stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    started = time.monotonic()
    try:
        wait_for_port(port, 10, alive=emu.running, what="LCDd")
        client = LcdprocClient(port)
        client.hello("cuts")
        for line in ["screen_add s", "screen_set s -priority foreground -heartbeat off",
                     "screen_set s -cursor under", "screen_set s -cursor_x 3",
                     "screen_set s -cursor_y 2",
                     "widget_add s t string", f'widget_set s t 1 1 "{CLIENT_TEXT}"',
                     "widget_add s b hbar", "widget_set s b 6 1 23",
                     "widget_add s h icon", "widget_set s h 16 1 HEART_FILLED"]:
            client.request(line)
        online = subscription.wait_for(
            lambda m: m[2] == "zentak/stack/module/availability" and m[3] == "online", 10)
        broker.publish("zentak/stack/display/contrast/set", str(CONTRAST))
        contrast = subscription.wait_for(
            lambda m: m[2] == "zentak/stack/display/contrast" and m[3] == str(CONTRAST), 5)
        if not online or not contrast or time.monotonic() - started > FIRST - 1:
            print("Error: the bridge did not set the contrast before the first cut "
                  f"(online: {bool(online)}, contrast: {bool(contrast)})", file=sys.stderr)
            return 1
        end = started + returns[-1] + args.every
        while time.monotonic() < end and emu.running():
            try:
                client.read(min(1.0, max(0.05, end - time.monotonic())))
            except AssertionError as e:  # LCDd went away: the figures say the rest
                print(f"  the LCDd client: {str(e)[:200]}")
                break
    finally:
        with open(f"{out}/mqtt", "w") as f:  # for --keep
            for m in subscription.drain(0.1):
                f.write(f"{m[4] - started:.3f} {m[2]} {m[3]}\n")
        subscription.close()
        open(f"{out}/stop", "w").close()
        _, _, emu_err, killed = emu.finish(timeout=30)
    shown = read_log(f"{out}/states")
    report = emu.report

    # What the owners set: of the states before the first cut in which LCDd
    # drew last, once the bridge had set the contrast, the one shown longest
    # (a redraw passes through states of its own).
    first_cut = returns[0] - CUT
    held = {}
    for s, after in zip(shown, shown[1:] + [None]):
        if s.t >= first_cut or s.contrast != CONTRAST or s.rows[1] != b" " * 16 or \
                not s.rows[0].startswith(CLIENT_TEXT.encode()):
            continue
        key = (s.rows, s.cgram, s.control, s.address, s.backlight)
        seconds = min(after.t if after else first_cut, first_cut) - s.t
        held[key] = (held.get(key, (0, s))[0] + seconds, s)
    if not held:
        print("Error: the stack never set the display up before the first cut; the last "
              "state: " + (f"|{text(shown[-1].rows[0])}|{text(shown[-1].rows[1])}| backlight "
                           f"{shown[-1].backlight} contrast {shown[-1].contrast}" if shown
                           else "none"), file=sys.stderr)
        print(emu_err[-2000:], file=sys.stderr)
        return 1
    want = max(held.values(), key=lambda v: v[0])[1]
    in_view = sorted({c % 8 for c in want.rows[0] if c < 16})
    # What the owners asked for, where it can be told from the outside.
    asked = {"custom characters in view": bool(in_view),
             "display on, cursor on, no blink": want.control == ("on", "on", "off"),
             "cursor at column 3 of row 2": want.address == "ddram:0x42",
             "LCDd's backlight": want.backlight == round(LCDD_BACKLIGHT * 255 / 1000)}
    if not all(asked.values()):
        print("Error: before the first cut the display was not as its owners asked: " +
              ", ".join(k for k, ok in asked.items() if not ok), file=sys.stderr)
        return 1
    print(f"  as set before the first cut: row 1 |{text(want.rows[0])}| (custom characters "
          f"{', '.join(map(str, in_view)) or 'none'}), row 2 LCDd's blank or the status line, "
          f"display/cursor/blink {'/'.join(want.control)}, cursor at {want.address}, backlight "
          f"{want.backlight} (LCDd), contrast {want.contrast} (the bridge)")

    # A cut that meets neither LCDd nor the bridge between their
    # transactions is covered by their refresh.
    bound = 1000 * (REFRESH + REDRAW)
    times, never = [], []
    for i, back in enumerate(returns):
        until = returns[i + 1] - CUT if i + 1 < len(returns) else returns[-1] + args.every
        # The state at the return (the last change before it), then each change.
        during = [s for s in shown if s.t <= back][-1:] + [s for s in shown if back < s.t < until]
        whole = next((s for s in during if not wrong_parts(s, want)), None)
        if whole is None:
            left = wrong_parts(during[-1], want) if during else {"state": "no state"}
            never.append(i + 1)
            print(f"  cut {i + 1:3d} (back at {back:6.1f} s): never whole before the next cut: "
                  f"{'; '.join(left.values())}", flush=True)
            continue
        ms = max(0.0, whole.t - back) * 1000
        times.append(ms)
        print(f"  cut {i + 1:3d} (back at {back:6.1f} s): whole after {ms:5.0f} ms"
              f"{'  OVER THE BOUND' if ms > bound else ''}", flush=True)
    if times:
        print(f"  from the module's return to the display whole again: p50 "
              f"{percentile(times, 50):.0f} ms, p99 {percentile(times, 99):.0f} ms, max "
              f"{max(times):.0f} ms ({len(times)} cuts); bound {bound:.0f} ms (Refresh= "
              f"{REFRESH} s + {REDRAW * 1000:.0f} ms redraw), {sum(t > bound for t in times)} "
              f"over it")
    print(f"  cuts after which the display never came back whole: {len(never)}"
          + (" (" + ", ".join(map(str, never)) + ")" if never else ""))
    # The end: the last 3 s before the stack was told to stop. Row 2 and the
    # cursor change hands every few hundred ms, so a part is wrong at the end
    # when it is wrong in every state of that span.
    stop = returns[-1] + args.every - 0.2
    span = [s for s in shown if s.t <= stop - 3][-1:] + [s for s in shown if stop - 3 < s.t <= stop]
    wrongs = [wrong_parts(s, want) for s in span]
    always = set.intersection(*(set(w) for w in wrongs)) if wrongs else {"state"}
    said = [wrongs[-1][k] for k in sorted(always)] if wrongs else ["no state"]
    print(f"  wrong at the end (in every state of the last 3 s): "
          f"{'; '.join(said) if always else 'nothing'}; whole in "
          f"{sum(not w for w in wrongs)} of its {len(wrongs)} states")
    ends = lines_of(f"{out}/ends").strip()
    statuses = {name: lines_of(f"{out}/{name}.status").split() for name in ("monitor", "tune")}
    print(f"  daemons that ended early: {ends.replace(chr(10), ', ') if ends else 'none'}; "
          + "; ".join(f"{n}: {len(s)} runs, "
                      f"{sum(x not in ('0', '2') for x in s)} ended otherwise than 0 or 2"
                      for n, s in statuses.items())
          + f"; the stack {'had to be killed' if killed else 'ended when told'}")
    cuts_line = re.search(r"^power cuts: .*$", report, re.M)
    print(f"  the emulator: {cuts_line.group(0) if cuts_line else 'no power cuts counted'}; "
          f"{'pauses all long enough' if 'pauses: all long enough' in report else 'a pause too short'}"
          f"; {report.count('not understood')} transactions not understood")
    return 0


if __name__ == "__main__":
    sys.exit(main())
