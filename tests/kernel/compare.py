# SPDX-FileCopyrightText: 2026 The zentak developers
# SPDX-License-Identifier: GPL-2.0-or-later

"""Each scenario's results from the VM against what scenarios.py expects:
exit status, output, the transactions in the trace and the pauses between."""

import difflib

from smbus_trace import parse_trace
import scenarios as sc


class Report:
    def __init__(self):
        self.failed = 0
        self.figures = {}  # scenario -> lines of figures, printed and kept, never judged

    def line(self, ok, text):
        if not ok:
            self.failed += 1
        print(f"  {'ok  ' if ok else 'FAIL'} {text}")


def show(data):
    return repr(data)[1:] if len(data) < 400 else repr(data[:400])[1:] + "..."


def check_bytes(report, what, got, want):
    if got is None:
        report.line(False, f"{what}: missing from the results")
    elif got == want:
        report.line(True, f"{what}: {len(got)} bytes as expected")
    else:
        report.line(False, f"{what}:\n       got  {show(got)}\n       want {show(want)}")


def shown(arg):
    if isinstance(arg, sc.OnStubBus):
        return f"{arg.prefix}<stub bus>{arg.suffix}"
    from vm_init import shell_word

    return shell_word(arg).decode(errors="backslashreplace")


def command_line(run):
    env = [f"{name}={shown(value)}" for name, value in run.env.items()]
    return " ".join([*env, *(shown(a) for a in [run.program, *run.args])])


def check_run(report, what, run, get):
    status = get("status")
    if status is None:
        report.line(False, f"{what}: left no exit status")
        return
    status = status.decode().strip()
    if run.status is not None:
        report.line(status == str(run.status), f"{what}exit status {status} (want {run.status})")
    if run.stdout is not None:
        check_bytes(report, f"{what}stdout", get("out"), run.stdout)
    if run.stderr is not None:
        check_bytes(report, f"{what}stderr", get("err"), run.stderr)


def check_transactions(report, s, txns):
    got = [t.text() for t in txns]
    want = [t for t in s.transactions if isinstance(t, str)]
    if got == want:
        report.line(True, f"{len(got)} transactions as expected")
    else:
        diff = difflib.unified_diff(want, got, "expected", "kernel trace", n=2, lineterm="")
        report.line(False, f"transactions differ ({len(got)}, want {len(want)}):\n       "
                    + "\n       ".join(diff))
        return
    index = 0
    for item in s.transactions:
        if isinstance(item, str):
            index += 1
            continue
        if index == len(txns):
            print(f"  --   pause {item.what}: at the end of the run, nothing to measure it by")
            continue
        gap = txns[index].start - txns[index - 1].end
        # Trace timestamps are cut to whole microseconds, so a gap can read
        # up to 1 us short of the real one.
        report.line(gap >= item.us - 1,
                    f"pause {item.what}: {gap / 1000:.3f} ms, at least {item.us / 1000:g} ms "
                    f"(before transaction {index + 1})")


def check_scenario(report, s, files):
    def get(suffix):
        return files.get(f"{s.name}.{suffix}")

    print(f"--- {s.name}: {command_line(s)}")
    for i, b in enumerate(s.beside):
        print(f"    beside{i}: {command_line(b)}")
    setup, bus = get("setup"), get("bus")
    if setup is None or bus is None or get("status") is None:
        report.line(False, "the run left no results")
        return
    report.line(setup == b"", "stub loaded and registers set" + ("" if setup == b"" else
                f": {setup.decode(errors='replace').strip()}"))
    check_run(report, "", s, get)
    for i, b in enumerate(s.beside):
        check_run(report, f"beside{i} ", b, lambda suffix: get(f"beside{i}.{suffix}"))

    txns, problems = parse_trace(get("trace").decode(errors="replace"))
    for p in problems:
        report.line(False, p)
    stub_bus = int(bus.decode().strip()) if bus.strip().isdigit() else None
    where = sorted({(t.bus, t.addr) for t in txns})
    if s.address is None:
        buses = sorted({t.bus for t in txns})
        if buses and buses != [stub_bus]:
            report.line(False, f"transactions on buses {buses}, want [{stub_bus}]")
    elif where and where != [(stub_bus, s.address)]:
        report.line(False, f"transactions on (bus, address) {where}, want "
                           f"[({stub_bus}, {s.address:#04x})]")
    if s.transactions is not None:
        check_transactions(report, s, txns)
    if s.check is not None:
        s.check(report, txns, get)
