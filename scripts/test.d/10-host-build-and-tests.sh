#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The zentak developers
# SPDX-License-Identifier: GPL-2.0-or-later

# Two-core cost: 338 s (a whole run on a fresh clone, CI=true, two cores of a quiet machine).

# The native build, warnings as errors, and its whole test suite.
set -euo pipefail
# ZENTAK_PYTHON=ON: without pybind11 the configure fails rather than leaving
# the Python module out unseen. The benchmarks have no tests here: stage 60
# builds and runs them in a folder of its own.
cmake -C scripts/lib/line-tables.cmake -S . -B build/host -DZENTAK_WERROR=ON -DZENTAK_PYTHON=ON -DZENTAK_BENCH=OFF
cmake --build build/host -j"$(nproc)"
cd build/host
# Two tests a core: most of the suite's time is waiting (for a broker, a
# daemon, a virtual machine, the emulated module's pauses), and with one a
# core the cores stood idle over half of it.
status=0
ctest --output-on-failure -j"$((2 * $(nproc)))" || status=$?
# The kernel test's figures (printed, never judged) for the log, which shows
# no passing test's own output.
cat tests/kernel/work-*/figures.txt 2>/dev/null || true
exit "$status"
