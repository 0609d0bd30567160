# SPDX-FileCopyrightText: 2026 The zentak developers
# SPDX-License-Identifier: GPL-2.0-or-later
"""Programs under zentak_emu, and what its report says when they end."""

import os
import re
import signal
import subprocess
import time


def emulator_program():
    """The zentak_emu to run: $ZENTAK_EMU, which ctest sets."""
    emu = os.environ.get("ZENTAK_EMU")
    if not emu:
        raise RuntimeError("ZENTAK_EMU must name the zentak_emu program (ctest sets it)")
    return emu


def emulator_argv(program, *, report=None, state=None, options=(), emu=None, **flags):
    """zentak_emu's command line that runs program (a list) on the emulated
    module. options go as they are; each flag becomes an option of its name
    (fail_after=80: --fail-after 80; a list or tuple: the option once for
    each item; True: the option alone; None or False: left out)."""
    argv = [emu or emulator_program()]
    for name, value in flags.items():
        option = "--" + name.replace("_", "-")
        for item in value if isinstance(value, (list, tuple)) else [value]:
            if item is True:
                argv.append(option)
            elif item is not None and item is not False:
                argv += [option, str(item)]
    argv += list(options)
    if report is not None:
        argv += ["--report", str(report)]
    if state is not None:
        argv += ["--state", str(state)]
    return argv + ["--", *program]


def run_emulated(program, *, timeout=60, report=None, input=None, cwd=None, env=None, **argv_kw):
    """Runs program under zentak_emu to its end: the CompletedProcess (text),
    with .report, the emulator's report (empty without a report file)."""
    done = subprocess.run(emulator_argv(program, report=report, **argv_kw), capture_output=True,
                          text=True, timeout=timeout, check=False, input=input, cwd=cwd, env=env)
    done.report = read_report(report) if report is not None else Report("")
    return done


class Emulated:
    """A program under zentak_emu, started at once: process is its Popen,
    report (after finish) the emulator's report. wrap goes in front of the
    command (ip netns exec NAME); the rest of the keywords are Popen's and
    emulator_argv's."""

    POPEN = {"stdin", "stdout", "stderr", "text", "errors", "env", "cwd", "start_new_session",
             "encoding", "bufsize"}

    def __init__(self, program, *, wrap=(), **kw):
        popen = {k: kw.pop(k) for k in list(kw) if k in self.POPEN}
        self.report_file = kw.get("report")
        self.group = popen.get("start_new_session", False)
        self.started = time.monotonic()
        self.process = subprocess.Popen(list(wrap) + emulator_argv(program, **kw), **popen)
        self.report = Report("")
        self.out = self.err = None

    @property
    def pid(self):
        return self.process.pid

    def running(self):
        return self.process.poll() is None

    def signal(self, sig, name=None):
        """Sends sig to the processes below the emulator called name; without
        name to the emulator (its process group, when it has its own)."""
        if name is not None:
            from .processes import descendants_named
            for pid in descendants_named(self.pid, name):
                os.kill(pid, sig)
        elif self.running():
            if self.group:
                os.killpg(self.pid, sig)
            else:
                self.process.send_signal(sig)

    def finish(self, timeout=10):
        """Waits at most timeout seconds for the end (then kills it) and reads
        the report: (status, out, err); True as the fourth when it had to be
        killed."""
        killed = False
        try:
            self.out, self.err = self.process.communicate(timeout=timeout)
        except subprocess.TimeoutExpired:
            killed = True
            if self.group:
                os.killpg(self.pid, signal.SIGKILL)
            else:
                self.process.kill()
            self.out, self.err = self.process.communicate(timeout=10)
        if self.report_file is not None:
            self.report = read_report(self.report_file)
        return self.process.returncode, self.out, self.err, killed

    def kill(self):
        """Ends it at once, if it still runs (a test's clean-up)."""
        if self.running():
            self.signal(signal.SIGKILL)
            self.process.communicate()


def read_report(path):
    """The emulator's report file as a Report ("" when it was not written)."""
    try:
        with open(path, errors="replace") as f:
            return Report(f.read())
    except OSError:
        return Report("")


class Report(str):
    """The text of zentak_emu's report, with what tests read from it."""

    def section(self, address):
        """The part of the report about the module at address ("" when none)."""
        heading = f"--- emulated zentak module at {address} ---\n"
        return Report(self[self.find(heading):]) if heading in self else Report("")

    def display(self, address=None):
        """The two display lines, between the | marks (of the module at
        address, when given)."""
        text = self.section(address) if address else self
        return re.findall(r"^\|(.{16})\|$", text, re.M)[:2]

    def code_at(self, row, column):
        """The character code at a cell, from the report's list of special
        characters, or the printable character shown there."""
        m = re.search(rf"row {row} column {column}: code (0x[0-9a-f]+)", self)
        return int(m.group(1), 16) if m else ord(self.display()[row - 1][column - 1])

    def patterns(self):
        """The custom patterns: slot -> eight rows of . and #."""
        m = re.search(r"^custom patterns:\n((?:  .*\n){9})", self, re.M)
        if not m:
            return {}
        lines = m.group(1).splitlines()
        slots = [int(n) for n in re.findall(r"slot (\d)", lines[0])]
        return {slot: [line.split()[i] for line in lines[1:]] for i, slot in enumerate(slots)}

    def transactions(self):
        """The count of transactions the module saw, or -1 when not said."""
        m = re.search(r"^transactions: (\d+)", self, re.M)
        return int(m.group(1)) if m else -1
