# SPDX-FileCopyrightText: 2026 The zentak developers
# SPDX-License-Identifier: GPL-2.0-or-later
"""Bounded waits, and a port on 127.0.0.1 to serve on."""

import socket
import time


def free_port(host="127.0.0.1"):
    """A port no one listens on now (the kernel's choice)."""
    with socket.socket() as s:
        s.bind((host, 0))
        return s.getsockname()[1]


def wait_until(predicate, timeout, what="it", interval=0.05):
    """predicate's first true result, asked every interval seconds for at
    most timeout seconds; AssertionError naming what when none came."""
    deadline = time.monotonic() + timeout
    while True:
        got = predicate()
        if got:
            return got
        if time.monotonic() >= deadline:
            raise AssertionError(f"waited in vain {timeout} s for {what}")
        time.sleep(min(interval, max(0.0, deadline - time.monotonic())))


def port_answers(port, host="127.0.0.1"):
    """Whether something accepts a connection on port now."""
    try:
        socket.create_connection((host, port), timeout=0.2).close()
        return True
    except OSError:
        return False


def wait_for_port(port, timeout, host="127.0.0.1", alive=None, what=None):
    """Waits until something accepts connections on port; with alive, a
    callable, gives up as soon as it returns false (the server ended)."""
    def answers():
        if alive is not None and not alive():
            raise AssertionError(f"{what or 'the server'} ended before it listened on port {port}")
        return port_answers(port, host)
    wait_until(answers, timeout, what or f"a listener on {host} port {port}")
