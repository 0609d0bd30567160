# SPDX-FileCopyrightText: 2026 The zentak developers
# SPDX-License-Identifier: GPL-2.0-or-later

"""The kernel's smbus trace (events/smbus in tracefs) read back into
transactions, each written as scenarios.py writes the expected ones."""

import re

import scenarios as sc

EVENT = re.compile(
    r"^\s*(?P<task>.*)-(?P<pid>\d+)\s+\[\d+\]\s+(?:\S+\s+)?(?P<sec>\d+)\.(?P<usec>\d{6}):\s+"
    r"(?P<event>smbus_\w+):\s+i2c-(?P<bus>\d+) a=(?P<addr>[0-9a-f]+) f=(?P<flags>[0-9a-f]+) "
    r"c=(?P<cmd>[0-9a-f]+) (?P<proto>\w+)(?P<rest>.*)$")
DATA = re.compile(r"l=(\d+) \[([0-9a-f-]*)\]")
RESULT = re.compile(r"(wr|rd) res=(-?\d+)")


class Txn:
    """One transaction: its request, the chip's reply and result, when it
    started and ended (microseconds), and the process that made it."""

    def __init__(self, event, m):
        self.write = event == "smbus_write"
        self.proto = m["proto"]
        self.cmd = int(m["cmd"], 16)
        self.bus, self.addr, self.flags = int(m["bus"]), int(m["addr"], 16), int(m["flags"], 16)
        self.task, self.pid = m["task"].strip(), int(m["pid"])
        self.start = int(m["sec"]) * 1000000 + int(m["usec"])
        self.data = parse_data(m["rest"]) if self.write else []
        self.reply, self.res, self.end = None, None, None

    def text(self):
        if self.write and self.proto == "BYTE":
            t = sc.send(self.cmd, self.res)
        elif self.write and self.proto == "BYTE_DATA" and len(self.data) == 1:
            t = sc.write(self.cmd, self.data[0], self.res)
        elif not self.write and self.proto == "BYTE":
            t = sc.recv(self.reply[0] if self.reply else None, self.res)
        else:  # no shape the library may use
            data = self.data if self.write else self.reply
            t = (f"{self.proto} {'wr' if self.write else 'rd'} c=0x{self.cmd:02x} "
                 f"data={' '.join(f'{b:02x}' for b in data or [])} res={self.res}")
        return t if self.flags == 0 else f"{t} f={self.flags:04x}"


def parse_data(rest):
    m = DATA.search(rest)
    return [int(b, 16) for b in m.group(2).split("-") if b] if m else []


def parse_trace(text):
    """The transactions in order, and what is wrong with the trace itself."""
    txns, problems, current = [], [], None
    lost = re.search(r"entries-in-buffer/entries-written: (\d+)/(\d+)", text)
    if not lost:
        problems.append("no trace header")
    elif lost.group(1) != lost.group(2):
        problems.append(f"the trace lost events ({lost.group(1)}/{lost.group(2)})")
    for line in text.splitlines():
        if not line.strip() or line.startswith("#"):
            continue
        m = EVENT.match(line)
        if not m:
            problems.append(f"unreadable trace line: {line}")
            continue
        event = m["event"]
        if event in ("smbus_write", "smbus_read"):
            if current is not None:
                problems.append(f"transaction without a result before: {line.strip()}")
            current = Txn(event, m)
        elif current is None:
            problems.append(f"event outside a transaction: {line.strip()}")
        elif event == "smbus_reply":
            current.reply = parse_data(m["rest"])
        elif event == "smbus_result":
            r = RESULT.search(m["rest"])
            current.res = int(r.group(2)) if r else None
            current.end = int(m["sec"]) * 1000000 + int(m["usec"])
            txns.append(current)
            current = None
    if current is not None:
        problems.append("the last transaction has no result")
    return txns, problems
