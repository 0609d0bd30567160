# SPDX-FileCopyrightText: 2026 The zentak developers
# SPDX-License-Identifier: GPL-2.0-or-later
"""What the Python tests of the tree share, as tests/support is for C++:
a free local port, bounded waits, the processes below a pid, programs under
zentak_emu and its report, an LCDproc client and Debian's mosquitto. It is
on the PYTHONPATH of every Python test ctest runs (cmake/python_tests.cmake)
and is neither installed nor shipped."""

from .emulator import Emulated, Report, emulator_argv, emulator_program, read_report, run_emulated
from .keyd import dry_run_presses
from .lcdproc import LcdprocClient, lcdd_config
from .mosquitto import Broker, Pki
from .soak import STATUS_PROGRAM
from .processes import descendants, descendants_named, process_exe, process_name, read_text
from .waiting import free_port, port_answers, wait_for_port, wait_until

__all__ = ["Broker", "Emulated", "LcdprocClient", "Pki", "Report", "STATUS_PROGRAM", "descendants", "descendants_named",
           "dry_run_presses", "emulator_argv", "emulator_program", "free_port", "lcdd_config",
           "port_answers", "process_exe", "process_name", "read_report", "read_text", "run_emulated",
           "wait_for_port", "wait_until"]
