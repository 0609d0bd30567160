#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The zentak developers
# SPDX-License-Identifier: GPL-2.0-or-later

# Two-core cost: 140 s (a whole run on a fresh clone, CI=true, two cores of a quiet machine).

# The benchmarks, built with warnings as errors and each run briefly: their
# figures are printed for the log and never judged here. This check fails only
# when a benchmark does not build, cannot run or crashes.
set -euo pipefail
# A build of its own (bench/run.sh builds only what it runs), so that no
# other stage's folder is left with the benchmarks on.
cmake -C scripts/lib/line-tables.cmake -S . -B build/bench -DZENTAK_WERROR=ON -DZENTAK_BENCH=ON -DBUILD_TESTING=OFF >/dev/null
ZENTAK_BENCH_STRICT=1 bench/run.sh --quick build/bench
