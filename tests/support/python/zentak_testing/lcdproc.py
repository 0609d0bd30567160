# SPDX-FileCopyrightText: 2026 The zentak developers
# SPDX-License-Identifier: GPL-2.0-or-later
"""LCDd with the zentak driver, and a client over LCDd's line protocol."""

import os
import pwd
import re
import socket
import time


def lcdd_config(port, driver_dir, section="", server="", address=None):
    """An LCDd.conf for the zentak driver in driver_dir, serving on
    127.0.0.1:port in the foreground, as the user running the test; server
    and section are more lines of [server] and [zentak]."""
    return ("[server]\n"
            f"DriverPath={driver_dir.rstrip('/')}/\n"
            "Driver=zentak\n"
            "Bind=127.0.0.1\n"
            f"Port={port}\n"
            "ReportLevel=4\n"
            "ReportToSyslog=no\n"
            f"User={pwd.getpwuid(os.getuid()).pw_name}\n"
            "Foreground=yes\n"
            "ServerScreen=no\n"
            "Heartbeat=off\n"
            "TitleSpeed=0\n"
            f"{server}"
            f"[zentak]\n{section}"
            + (f"Address={address}\n" if address else ""))


# What LCDd sends of its own accord, between a request and its answer.
NEWS = ("listen", "ignore", "key", "menuevent")


class LcdprocClient:
    """A scripted client over LCDd's line protocol on 127.0.0.1. seen holds
    every line LCDd sent, lines those no expect() has taken yet."""

    def __init__(self, port, timeout=5.0):
        self.sock = socket.create_connection(("127.0.0.1", port), timeout=5)
        self.timeout = timeout
        self.buffer = b""
        self.seen = []
        self.lines = []

    def send(self, line):
        self.sock.sendall(line.encode("latin-1") + b"\n")

    def expect(self, pattern, timeout=None):
        """Waits for a line that matches pattern; returns the match."""
        deadline = time.monotonic() + (self.timeout if timeout is None else timeout)
        while True:
            for i, line in enumerate(self.pending()):
                m = re.match(pattern, line)
                if m:
                    del self.lines[i]
                    return m
            left = deadline - time.monotonic()
            if left <= 0:
                raise AssertionError(f"no line like {pattern!r} from LCDd; got {self.seen}")
            self.read(left)

    def pending(self):
        return list(self.lines)

    def read(self, timeout):
        """Takes what LCDd sent within timeout seconds into seen and lines."""
        self.sock.settimeout(timeout)
        try:
            data = self.sock.recv(4096)
        except socket.timeout:
            return
        if not data:
            raise AssertionError(f"LCDd closed the connection; got {self.seen}")
        self.buffer += data
        *complete, self.buffer = self.buffer.split(b"\n")
        for raw in complete:
            line = raw.decode("latin-1")
            self.seen.append(line)
            self.lines.append(line)

    def ask(self, line):
        """Sends a line and returns LCDd's answer, past its own news; the
        news and any older line are dropped."""
        self.lines.clear()
        self.send(line)
        news = "|".join(NEWS)
        return self.expect(rf"^(?!(?:{news})\b).*").group(0)

    def request(self, line):
        """Sends a command and waits for LCDd's success or huh."""
        self.send(line)
        m = self.expect(r"^(success|huh\?.*)$")
        if m.group(1) != "success":
            raise AssertionError(f"LCDd refused {line!r}: {m.group(1)}")

    def hello(self, name):
        """The greeting and the client's name: LCDd's connect line."""
        self.send("hello")
        connect = self.expect(r"^connect .*").group(0)
        self.request(f'client_set -name "{name}"')
        return connect

    def show(self, screen, rows):
        """A screen of string widgets r1, r2, ... with the rows' texts."""
        self.request(f"screen_add {screen}")
        self.request(f"screen_set {screen} -heartbeat off")
        for row, text in enumerate(rows, start=1):
            self.request(f"widget_add {screen} r{row} string")
            self.request(f'widget_set {screen} r{row} 1 {row} "{text}"')

    def close(self):
        self.sock.close()
