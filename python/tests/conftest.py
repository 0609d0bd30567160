# SPDX-FileCopyrightText: 2026 The zentak developers
# SPDX-License-Identifier: GPL-2.0-or-later
"""Runs a Python program under zentak_emu and collects what the emulated
module holds afterwards (its report and its state file)."""
import dataclasses
import os
import sys

import pytest
from zentak_testing import run_emulated


@dataclasses.dataclass
class Run:
    out: str
    err: str
    status: int
    report: str
    state: str

    def settings_memory(self) -> bytes:
        """The 256 bytes of settings memory from the state file."""
        for line in self.state.splitlines():
            if line.startswith("settings "):
                return bytes.fromhex(line.split()[1])
        raise AssertionError("no settings memory in the state file:\n" + self.state)


@pytest.fixture
def emulate(tmp_path):
    """emulate(program, *options): run program (Python source, with zentak
    imported and `module` joined at 0x3c unless it says `# no module`) under
    a fresh zentak_emu with options; or, with script, that file with args."""
    emu = os.environ.get("ZENTAK_EMU")
    if not emu:
        pytest.fail("ZENTAK_EMU must name the zentak_emu program (ctest sets it)")
    runs = iter(range(1000))

    def run(program: str, *options: str, state: str = "", script=None, args=()) -> Run:
        n = next(runs)
        report = tmp_path / f"report-{n}.txt"
        state_file = tmp_path / f"state-{n}.txt"
        if state:
            state_file.write_text(state)
        prologue = "import zentak\n"
        if "# no module" not in program:
            prologue += "module = zentak.Module(0x3c)\n"
        command = [str(script), *args] if script else ["-c", prologue + program]
        done = run_emulated([sys.executable, *command], emu=emu, options=options, report=report,
                            state=state_file)
        return Run(done.stdout, done.stderr, done.returncode, done.report,
                   state_file.read_text() if state_file.exists() else "")

    return run
