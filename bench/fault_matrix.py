#!/usr/bin/env python3
# SPDX-FileCopyrightText: 2026 The zentak developers
# SPDX-License-Identifier: GPL-2.0-or-later
"""The fault matrix: each program under zentak_emu with seeded transient
faults, one kind at one rate a cell, judged by the module's report at the end
(its display, settings, keys left and faults injected) and by what the
program printed and how it ended.

    bench/fault_matrix.py [--full] [--seed N] [--kind K]... [--program P]...
                          [--no-power-cuts] BUILD_DIR

Without --full a quick form runs (two kinds at one rate, a stuck bus, two
power cuts). The emulator's faults are drawn per transaction, so each cell
runs long enough in transactions to meet some (a 0.1 % cell longer, the key
polls faster); each cell prints the transactions made and the faults met.
FAULT_MATRIX_FRAMES=1 prints each change of the live view's first row in the
power-cut run, with its time. --kind and --program run a part of the
matrix, e.g. --full --kind enxio, or --program mqtt for one column. The figures are
printed, never judged: the status is non-zero only when a program is missing
or the emulator cannot start."""

import argparse
import concurrent.futures
import json
import os
import re
import subprocess
import sys
import tempfile
import threading
import time

KINDS = ("enxio", "eremoteio", "eio", "etimedout", "slow")
RATES = ("0.1%", "1%", "5%")
# The stuck bus is a time, not a rate: 100 ms of every second.
STUCK = ("stuck", "100ms/s")
ROW = re.compile(r"^\|(.{16})\|$")
SETTINGS = re.compile(r"^keypad settings: (.*)$", re.M)
# timeout's status when it stopped the program (it ran to the end), and 0.
STOPPED = (0, 124)
KEY_LINE = re.compile(r"^code (\d+): \S+ press$", re.M)


class CannotRun(Exception):
    pass


def fault_options(kind, rate, seconds=60):
    if kind == "stuck":
        return ["--stuck", ",".join(f"{t}s+100ms" for t in range(1, int(seconds) + 2))]
    if kind == "slow":
        # Held past the adapter's 35 ms: the transaction times out.
        return ["--slow", f"{rate}:80ms"]
    return ["--errors", f"{kind}:{rate}"]


def emulated(tools, options, argv, seconds, work, env=None):
    """Runs argv under zentak_emu, stopped with SIGINT after seconds (None:
    let it end). Returns (status, stdout, stderr, report)."""
    report = os.path.join(work, "report")
    cmd = [tools["emu"], "--report", report] + options + ["--"] + argv
    if seconds is not None:
        cmd = ["timeout", "-s", "INT", "-k", "10", str(seconds)] + cmd
    try:
        done = subprocess.run(cmd, capture_output=True, text=True, timeout=120,
                              env=env, errors="replace")
    except subprocess.TimeoutExpired:
        raise CannotRun(f"{argv[0]} did not end under zentak_emu")
    if done.returncode in (125, 127) or not os.path.exists(report):
        raise CannotRun(f"zentak_emu could not run {argv[0]}: {done.stderr.strip()[-300:]}")
    with open(report, encoding="utf-8", errors="replace") as f:
        text = f.read()
    return done.returncode, done.stdout, done.stderr, text


def display(report):
    return [m.group(1) for m in map(ROW.match, report.splitlines()) if m][:2]


def faults(report):
    """Faults injected, as the report counts them."""
    n = 0
    for line in report.splitlines():
        if line.startswith("injected errors:"):
            n += sum(int(x) for x in re.findall(r"[A-Z]+ (\d+)", line))
        elif line.startswith("slow replies:"):
            n += int(re.search(r"(\d+) past", line).group(1))
        elif line.startswith("stuck bus:"):
            n += int(re.search(r"(\d+) transactions", line).group(1))
    return n


def transactions(report):
    m = re.search(r"^transactions: (\d+)", report, re.M)
    return int(m.group(1)) if m else 0


def lost_in_report(report):
    m = re.search(r"^key codes lost: (\d+)", report, re.M)
    return int(m.group(1)) if m else 0


# What a program says of a key code that may be lost: a line each (keyd
# totals them in its stop line instead).
SAID = re.compile(r"key code may be lost")


def cells_wrong(report, rows):
    shown = display(report)
    if len(shown) != 2:
        return 32
    return sum(a != b for want, got in zip(rows, shown) for a, b in zip(want, got))


def key_schedule(count, seconds, start=0.3):
    # Distinct codes, so a repeat or a loss shows; the last one a second
    # before the end, so each had its chance.
    step = (seconds - 0.9 - start) / count
    codes = list(range(1, count + 1))
    return codes, ",".join(f"{c}@{int((start + i * step) * 1000)}ms" for i, c in enumerate(codes))


def key_figures(codes, got, report):
    left = re.search(r"^key buffer: (.*)$", report, re.M)
    waiting = set(int(x) for x in re.findall(r"\d+", left.group(1))) if left else set()
    # Keys the schedule had not yet pressed when the run ended are no loss.
    late = re.search(r"^keys that never arrived[^:]*: (.*)$", report, re.M)
    unpressed = set(int(x) for x in re.findall(r"(\d+)@", late.group(1))) if late else set()
    repeated = len(got) - len(set(got))
    lost = [c for c in codes if c not in got and c not in waiting and c not in unpressed]
    invented = [c for c in got if c not in codes]
    return repeated, len(lost), len(invented)


# Each cell: (tools, fault options, seconds, seed, work) -> dict of figures.

def cell_print(tools, options, seconds, work):
    n = max(3, int(seconds * 5))
    script = ('for i in $(seq 1 %d); do "$0" print "text $i of %d"; echo "status $?"; done' % (n, n))
    status, out, err, report = emulated(tools, options, ["sh", "-c", script, tools["zentak"]],
                                        None, work)
    statuses = [int(s) for s in re.findall(r"^status (\d+)$", out, re.M)]
    want = [f"text {n} of {n}".ljust(16), " " * 16]
    wrong = cells_wrong(report, want)
    return dict(faults=faults(report), transactions=transactions(report), runs=len(statuses),
                failed=sum(s != 0 for s in statuses),
                wrong=wrong, wrong_unsaid=wrong if statuses and statuses[-1] == 0 else 0)


def cell_set(tools, options, seconds, work):
    n = max(3, int(seconds * 4))
    script = ('for i in $(seq 1 %d); do "$0" set trigger=$((200+i)) hyst=$((i%%9+1)); '
              'echo "status $?"; done' % n)
    status, out, err, report = emulated(tools, options, ["sh", "-c", script, tools["zentak"]],
                                        None, work)
    statuses = [int(s) for s in re.findall(r"^status (\d+)$", out, re.M)]
    got = SETTINGS.search(report)
    want = f"trigger {200 + n}, hyst {n % 9 + 1},"
    wrong = 0 if got and got.group(1).startswith(want) else 1
    return dict(faults=faults(report), transactions=transactions(report), runs=len(statuses),
                failed=sum(s != 0 for s in statuses), settings_wrong=wrong,
                wrong_unsaid=wrong if statuses and statuses[-1] == 0 else 0)


def watched(tools, options, seconds, work, argv, parse, env=None, said_of=None, most=None):
    count = max(3, int(seconds * 2))
    codes, keys = key_schedule(min(count, most or count), seconds)
    status, out, err, report = emulated(tools, options + ["--keys", keys], argv, seconds,
                                        work, env)
    got = parse(out)
    repeated, lost, invented = key_figures(codes, got, report)
    said = said_of(err) if said_of else len(SAID.findall(err))
    # SIGINT from the timeout ends it with 0 or 130; anything else is an exit
    # of its own (an error it gave up on).
    return dict(faults=faults(report), transactions=transactions(report), keys=len(codes),
                repeated=repeated, lost=lost, said=said, invented=invented,
                exits=0 if status in STOPPED else 1,
                status=status, err=err.strip().splitlines()[-1:])


def cell_keys_watch(tools, options, seconds, work):
    parse = lambda out: [int(l.split()[-1]) for l in out.splitlines() if l.split()]
    r = watched(tools, options, seconds, work,
                [tools["zentak"], "keys", "--watch", "--timeout", str(seconds + 5)], parse)
    return r


def cell_keyd(tools, options, seconds, work):
    parse = lambda out: [int(c) for c in KEY_LINE.findall(out)]
    # Its stop line totals the key codes that may be lost.
    def said_of(err):
        m = re.search(r"(\d+) key codes? may be lost$", err, re.M)
        return int(m.group(1)) if m else 0
    return watched(tools, options, seconds, work,
                   [tools["keyd"], "--dry-run", "--interval", "5"], parse, said_of=said_of,
                   most=KEYMAP_CODES)


def cell_wait_key(tools, options, seconds, work):
    script = os.path.join(work, "wait_key.py")
    with open(script, "w") as f:
        f.write(
            "import signal, sys, zentak\n"
            "signal.signal(signal.SIGINT, lambda *a: sys.exit(0))\n"
            "m = zentak.Module(0x3c)\n"
            "while True:\n"
            "    try:\n"
            "        code = m.wait_key(0.5)\n"
            # A user's loop goes on after a failure that may pass (no answer
            # once is how a glitch on the address looks).
            "    except (zentak.TransientError, zentak.NoAnswerError) as e:\n"
            "        print('error:', e, file=sys.stderr, flush=True)\n"
            "        continue\n"
            "    if code:\n"
            "        print(code, flush=True)\n")
    env = dict(os.environ, PYTHONPATH=tools["python"])
    parse = lambda out: [int(l) for l in out.split()]
    return watched(tools, options, seconds, work, [sys.executable, script], parse, env)


def cell_monitor(tools, options, seconds, work):
    status, out, err, report = emulated(tools, options, [tools["zentak"], "monitor"],
                                        seconds, work)
    samples = len(re.findall(r"^sample \d+", out, re.M))
    return dict(faults=faults(report), transactions=transactions(report), samples=samples,
                errors=len(err.strip().splitlines()),
                exits=0 if status in STOPPED else 1, status=status,
                err=err.strip().splitlines()[-1:])


BROKER = {}
# keyd's and the bridge's built-in key map has codes 1 to 8; others are dropped.
KEYMAP_CODES = 8
BOARD = {}  # the board name of the cell each thread runs


def board_name(kind, rate):
    return "b" + re.sub(r"[^a-z0-9]", "", kind + rate.replace(".", "p").replace("%", "pc"))


def cell_bridge(tools, options, seconds, work):
    import harness
    name = BOARD[threading.get_ident()]
    broker = BROKER["broker"]
    codes, keys = key_schedule(min(KEYMAP_CODES, max(3, int(seconds * 2))), seconds + 1)
    prefix = f"zentak/{name}"
    sub = broker.subscribe(f"{prefix}/key", f"{prefix}/module/availability")
    board = harness.Board(broker, name, emu_options=options + ["--keys", keys],
                          bridge_options=["--key-interval", "10"])
    online = sub.wait_for(harness.message(f"{prefix}/module/availability", "online"), timeout=10)
    end = time.monotonic() + seconds
    n = 0
    while time.monotonic() < end and board.process.poll() is None:
        n += 1
        broker.publish(f"{prefix}/display/row1/set", f"row {n}")
        time.sleep(0.2)
    time.sleep(1)
    exited = board.process.poll() is not None
    status, err, report = board.stop()
    sub.drain(0.3)
    sub.close()
    got = [json.loads(m[3]).get("code") for m in sub.seen if m[2] == f"{prefix}/key"]
    avail = [m[3] for m in sub.seen if m[2] == f"{prefix}/module/availability"]
    flaps = sum(a == "offline" for a in avail[1:])
    repeated, lost, invented = key_figures(codes, got, report)
    # Its stop line totals the key codes that may be lost, as keyd's does.
    total = re.search(r"; (\d+) key codes? may be lost$", err, re.M)
    said = int(total.group(1)) if total else 0
    wrong = cells_wrong(report, [f"row {n}".ljust(16), " " * 16])
    return dict(faults=faults(report), transactions=transactions(report), keys=len(codes), repeated=repeated, lost=lost,
                said=said, invented=invented, exits=int(exited), status=status,
                err=err.strip().splitlines()[-1:], wrong=wrong, flaps=flaps,
                online=online is not None, rows=n)


def lcdd_said(log):
    # The first code of a spell at once, then how many more each period.
    said = 0
    for line in log.splitlines():
        if m := re.search(r"(\d+) more key codes? may be lost", line):
            said += int(m.group(1))
        elif SAID.search(line):
            said += 1
    return said


def cell_lcdd(tools, options, seconds, work):
    import lcdd_test
    # The keys come once the client has reserved them (LCDd passes a key
    # nobody reserved to no one).
    ready = 2.5
    codes, keys = key_schedule(max(3, int(seconds * 2)), seconds + ready, start=ready)
    # A name for each code, all reserved by the client: each key it gets is one.
    section = "".join(f"KeyMap_{c}=K{c}\n" for c in codes)
    # Totals of the key codes that may be lost each second, so a short cell sees them.
    section += "KeyLossReport=1\n"
    server = lcdd_test.Lcdd(work, section=section, keys=keys, emu_options=options)
    with server:
        try:
            server.wait_until_serving(timeout=8)
        except AssertionError as e:
            # LCDd gave up at its start: an exit.
            return dict(faults=faults(server.report), transactions=transactions(server.report),
                        rows=0, wrong=32, exits=1, status=server.status,
                        err=[str(e).splitlines()[-1]], failures=0, keys=len(codes), repeated=0,
                        lost=0, said=0, invented=0, loss_lines=0)
        client = lcdd_test.Client(server.port)
        client.hello("matrix")
        client.show("s", ["row 0"])
        # A few a line: LCDd takes only short command lines.
        for first in range(0, len(codes), 8):
            client.request("client_add_key " + " ".join(f"K{c}" for c in codes[first:first + 8]))
        if time.monotonic() - server.started > ready:
            raise CannotRun("LCDd took too long to start for the key schedule")
        end = server.started + ready + seconds
        n = 0
        while time.monotonic() < end and server.emu.running():
            n += 1
            client.request(f'widget_set s r1 1 1 "row {n}"')
            time.sleep(0.2)
        time.sleep(1)
        try:
            client.request(f'widget_set s r1 1 1 "row {n}"')
        except AssertionError:
            pass
        exited = not server.emu.running()
        # SIGKILL leaves the display as the last flush left it (no goodbye screen).
        server.stop(9)
    got = [int(line[5:]) for line in client.seen if re.fullmatch(r"key K\d+", line)]
    repeated, lost, invented = key_figures(codes, got, server.report)
    # The lines of a spell of failures (a key code that may be lost is in "said").
    failures = len(re.findall(r"^zentak: .* failed on .*$", server.log, re.M))
    return dict(faults=faults(server.report), transactions=transactions(server.report), rows=n,
                wrong=cells_wrong(server.report, [f"row {n}".ljust(16), " " * 16]),
                exits=int(exited), status=server.status, err=server.log.strip().splitlines()[-1:],
                failures=failures, keys=len(codes), repeated=repeated, lost=lost,
                said=lcdd_said(server.log), invented=invented,
                loss_lines=len(re.findall(r"may be lost", server.log)))


PROGRAMS = {
    "zentak print": cell_print,
    "zentak set": cell_set,
    "zentak keys --watch": cell_keys_watch,
    "zentak monitor": cell_monitor,
    "zentak_keyd --dry-run": cell_keyd,
    "Python wait_key": cell_wait_key,
    "zentak-mqtt": cell_bridge,
    "LCDd + zentak.so": cell_lcdd,
}


def describe(program, r):
    if "broken" in r:
        return f"could not run: {r['broken']}"
    f = f"transactions {r['transactions']:5d} faults {r['faults']:3d}"
    if "flaps" in r:
        s = (f"{f}  rows {r['rows']:2d} cells wrong {r['wrong']:2d}  keys {r['keys']:2d} repeated "
             f"{r['repeated']} lost {r['lost']} (said {r['said']}) invented {r['invented']}"
             f"  exits {r['exits']}  availability flaps {r['flaps']}")
        if not r["online"]:
            s += " (never online)"
        return s + (f" (status {r['status']}: {r['err'][0][:90]})" if r["exits"] else "")
    if "failures" in r:
        s = (f"{f}  rows {r['rows']:2d} cells wrong {r['wrong']:2d}  keys {r['keys']:2d} repeated "
             f"{r['repeated']} lost {r['lost']} (said {r['said']}) invented {r['invented']}"
             f"  failure lines {r['failures']} key-loss lines {r['loss_lines']}  exits {r['exits']}")
        return s + (f" (status {r['status']}: {r['err'][0][:90]})" if r["exits"] else "")
    if "wrong" in r:
        return (f"{f}  runs {r['runs']:2d} failed {r['failed']:2d}  cells wrong {r['wrong']:2d}"
                f" (unsaid {r['wrong_unsaid']})")
    if "settings_wrong" in r:
        return (f"{f}  runs {r['runs']:2d} failed {r['failed']:2d}  settings wrong "
                f"{r['settings_wrong']} (unsaid {r['wrong_unsaid']})")
    if "keys" in r:
        s = (f"{f}  keys {r['keys']:2d} repeated {r['repeated']} lost {r['lost']}"
             f" (said {r['said']}) invented {r['invented']}  exits {r['exits']}")
        return s + (f" (status {r['status']}: {r['err'][0][:90]})" if r["exits"] else "")
    s = f"{f}  samples {r['samples']:3d} error lines {r['errors']:2d}  exits {r['exits']}"
    return s + (f" (status {r['status']}: {r['err'][0][:90]})" if r["exits"] else "")


LIVE_ROW = re.compile(r"\x1b\[([23]);1H\x1b\[2K\S*?\x1b\[30;10[0-9]m(.{16})\x1b\[0m")


def power_cuts(tools, every, count, seconds_cut=0.2, refresh=2, with_end=False):
    """keyd, the bridge and LCDd (with a scripted client) on one module that
    loses power every `every` seconds: from each return of the module, the
    time until its live view shows the client's screen again."""
    import fcntl
    import pty
    import signal
    import termios
    import harness
    import lcdd_test
    work = tempfile.mkdtemp(prefix="cuts-", dir=os.environ["TEST_TMPDIR"])
    broker = BROKER["broker"]
    pw = os.path.join(work, "password")
    with open(pw, "w") as f:
        f.write("stack-secret\n")
    os.chmod(pw, 0o600)
    bridge = [os.environ["ZENTAK_MQTT"], "--host", broker.host, "--port", str(broker.port),
              "--tls-ca-file", broker.pki.ca, "--username", "stack", "--password-file", pw,
              "--prefix", "zentak/stack", "--keepalive", "5", "--readings-interval", "0"]
    port = lcdd_test.free_port()
    conf = os.path.join(work, "LCDd.conf")
    with open(conf, "w") as f:
        f.write(f"[server]\nDriverPath={os.environ['ZENTAK_LCDD_DRIVER_DIR']}/\nDriver=zentak\n"
                f"Bind=127.0.0.1\nPort={port}\nReportLevel=4\nReportToSyslog=no\n"
                f"User={os.environ.get('USER') or __import__('pwd').getpwuid(os.getuid()).pw_name}\n"
                "Foreground=yes\nServerScreen=no\nHeartbeat=off\nTitleSpeed=0\n[zentak]\n"
                # An unchanging screen after a cut between two flushes comes
                # back only by the refresh.
                f"Refresh={refresh}\n")
    first = 3.0
    returns = [first + i * every + seconds_cut for i in range(count)]
    cuts = ",".join(f"{int((r - seconds_cut) * 1000)}ms+{int(seconds_cut * 1000)}ms" for r in returns)
    stack = ('"$0" --dry-run --interval 50 >/dev/null 2>&1 & '
             'sh -c \'exec "$@" >/dev/null 2>&1\' sh "$@" & '
             f'exec {os.environ["LCDD"]} -f -c {conf} >/dev/null 2>&1')
    argv = [tools["emu"], "--live", "--report", os.path.join(work, "report"),
            "--power-cut", cuts, "--", "sh", "-c", stack, tools["keyd"]] + bridge
    leader, follower = pty.openpty()

    def own_terminal():
        os.setsid()
        fcntl.ioctl(follower, termios.TIOCSCTTY, 0)

    started = time.monotonic()
    emu = subprocess.Popen(argv, stdin=follower, stdout=follower, stderr=follower,
                           preexec_fn=own_terminal, close_fds=True)
    os.close(follower)
    frames = []  # (time since the start, row 1)
    buffer = b""
    client = None
    want = "after each cut".ljust(16)
    deadline = started + returns[-1] + every
    import select
    while time.monotonic() < deadline and emu.poll() is None:
        if client is None and time.monotonic() - started > 1.0:
            try:
                client = lcdd_test.Client(port)
                client.hello("cuts")
                client.show("s", [want.strip()])
            except OSError:
                client = None
        ready, _, _ = select.select([leader], [], [], 0.05)
        if not ready:
            continue
        try:
            chunk = os.read(leader, 65536)
        except OSError:
            break
        now = time.monotonic() - started
        buffer += chunk
        text = buffer.decode("utf-8", "replace")
        end = 0
        for m in LIVE_ROW.finditer(text):
            if m.group(1) == "2":
                frames.append((now, m.group(2)))
            end = m.end()
        # Keep what may be the start of a row not read whole yet.
        buffer = text[end:][-512:].encode("utf-8")
    exited = emu.poll() is not None
    if not exited:
        emu.send_signal(signal.SIGKILL)
    emu.wait(timeout=10)
    os.close(leader)
    if os.environ.get("FAULT_MATRIX_FRAMES"):
        last = None
        for t, row in frames:
            if row != last:
                print(f"{t:7.3f} |{row}|", file=sys.stderr)
                last = row
        print("returns", returns, file=sys.stderr)
    recovered, never = [], 0
    for i, back in enumerate(returns):
        until = returns[i + 1] - seconds_cut if i + 1 < len(returns) else deadline - started
        right = [t for t, row in frames if back <= t < until and row == want]
        blank = [t for t, row in frames if back - seconds_cut <= t < until and row != want]
        if right and blank:
            recovered.append(max(0.0, right[0] - back))
        elif not right:
            never += 1
    if with_end:
        # The row as the live view drew it last, cell by cell.
        last = frames[-1][1] if frames else ""
        wrong = sum(a != b for a, b in zip(want, last.ljust(16))) if frames else 16
        return recovered, never, exited, wrong
    return recovered, never, exited


def percentile(values, p):
    values = sorted(values)
    return values[min(len(values) - 1, int(round(p / 100 * (len(values) - 1))))]


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("build", nargs="?", default="build/host")
    ap.add_argument("--full", action="store_true")
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--jobs", type=int, default=2)
    ap.add_argument("--kind", action="append", default=[],
                    help="only this fault kind's rows (enxio, ..., stuck); may be repeated")
    ap.add_argument("--program", action="append", default=[],
                    help="only the cells of the program whose name holds this; may be repeated")
    ap.add_argument("--no-power-cuts", action="store_true", help="leave out the power-cut run")
    args = ap.parse_args()
    b = args.build
    tools = dict(emu=f"{b}/emulator/zentak_emu", zentak=f"{b}/tools/zentak/zentak",
                 keyd=f"{b}/keyd/zentak_keyd", python=f"{b}/python")
    for name in ("emu", "zentak", "keyd"):
        if not os.access(tools[name], os.X_OK):
            print(f"Error: {tools[name]} is not built", file=sys.stderr)
            return 1
    if not os.path.isdir(os.path.join(tools["python"], "zentak")):
        print(f"Error: the Python module is not built in {b}", file=sys.stderr)
        return 1
    os.environ.setdefault("ZENTAK_ADDRESS", "0x3c")
    if args.full:
        rows, seconds = [(k, r) for k in KINDS for r in RATES] + [STUCK], 4
    else:
        rows, seconds = [("eio", "5%"), ("etimedout", "5%"), STUCK], 2
    if args.kind:
        rows = [(k, r) for k, r in rows if k in args.kind]
    programs = [p for p in PROGRAMS if not args.program or any(w in p for w in args.program)]
    cells = [(k, r, p) for k, r in rows for p in programs]

    def cell_seconds(rate):
        # At 0.1 % a cell needs thousands of transactions to meet a fault.
        return seconds * 5 if rate == "0.1%" else seconds
    mqtt = f"{b}/mqtt/zentak-mqtt"
    if not os.access(mqtt, os.X_OK) or subprocess.run(
            ["sh", "-c", "command -v mosquitto && command -v mosquitto_sub"],
            capture_output=True).returncode:
        print("Error: zentak-mqtt is not built or mosquitto is not installed", file=sys.stderr)
        return 1
    scratch = tempfile.TemporaryDirectory()
    os.environ.update(ZENTAK_MQTT=mqtt, ZENTAK_EMU=tools["emu"], TEST_TMPDIR=scratch.name)
    here = os.path.dirname(os.path.abspath(__file__))
    sys.path.insert(0, os.path.join(here, "..", "tests", "support", "python"))
    sys.path.insert(0, os.path.join(here, "..", "mqtt", "tests"))
    import harness
    lcdd = "/usr/sbin/LCDd"
    if not os.access(lcdd, os.X_OK) or not os.path.exists(f"{b}/lcdproc/zentak.so"):
        print("Error: LCDd (lcdproc) or the LCDd driver is not here", file=sys.stderr)
        return 1
    os.environ.update(LCDD=lcdd, ZENTAK_LCDD_DRIVER_DIR=f"{b}/lcdproc")
    sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "lcdproc", "tests"))
    names = ["stack"] + [board_name(k, r) for k, r in rows]
    BROKER["broker"] = harness.Broker(os.path.join(scratch.name, "broker"),
                                      harness.Pki(os.path.join(scratch.name, "pki")), boards=names)

    def run(cell):
        kind, rate, program = cell
        with tempfile.TemporaryDirectory() as work:
            options = ["--seed", str(args.seed)] + fault_options(kind, rate, cell_seconds(rate) + 2)
            BOARD[threading.get_ident()] = board_name(kind, rate)
            try:
                return cell, PROGRAMS[program](tools, options, cell_seconds(rate), work)
            except (AssertionError, OSError) as e:
                # The cell's own harness failed: said in its row, the rest still run.
                return cell, dict(broken=str(e).splitlines()[0][:120])

    print(f"fault matrix: seed {args.seed}, {seconds} s a cell ({cell_seconds('0.1%')} s at "
          f"0.1 %) of wall time, --jobs {args.jobs}; transactions and faults injected as the "
          f"emulator's report counts them; keys lost as the report counts them, said as the "
          f"program said or counted them")
    try:
        with concurrent.futures.ThreadPoolExecutor(args.jobs) as pool:
            results = dict(pool.map(run, cells))
        cut_every, cut_count = (5, 12) if args.full else (3, 2)
        if args.no_power_cuts:
            recovered = None
        else:
            recovered, never, exited = power_cuts(tools, cut_every, cut_count)
    except CannotRun as e:
        print(f"Error: {e}", file=sys.stderr)
        return 1
    finally:
        BROKER["broker"].stop()
    for kind, rate in rows:
        print(f"\n{kind} at {rate}:")
        for program in programs:
            print(f"  {program:22s} {describe(program, results[(kind, rate, program)])}")
    if recovered is None:
        return 0
    print(f"\npower cuts (200 ms) every {cut_every} s, {cut_count} of them, under zentak_keyd, "
          f"zentak-mqtt and LCDd (Refresh=2) at once (the emulator's live view, read as it "
          f"draws; bench/power_cuts.py runs the long form):")
    if recovered:
        ms = [1000 * t for t in recovered]
        print(f"  from the module's return to the client's screen whole again: p50 "
              f"{percentile(ms, 50):.0f} ms, p99 {percentile(ms, 99):.0f} ms, max {max(ms):.0f} ms "
              f"({len(ms)} cuts seen)")
    print(f"  cuts after which the screen never came back: {never}; the stack ended early: "
          f"{'yes' if exited else 'no'}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
