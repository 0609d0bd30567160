#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The zentak developers
# SPDX-License-Identifier: GPL-2.0-or-later

# Two-core cost: 532 s (a whole run on a fresh clone, CI=true, two cores of a quiet machine).

# The library, the tools and the whole test suite built with AddressSanitizer
# and UndefinedBehaviorSanitizer. Any report aborts the program that met it,
# so the test that ran it fails; the tools run by the tool tests are built the
# same way and say so on standard error, which those tests compare exactly.
set -euo pipefail
# Warnings are the host build's check: the instrumentation changes what GCC
# can prove about values and brings spurious -Wformat-truncation warnings.
# -O1 and line tables only: what the sanitizers need for their reports, at
# half the build time of -O2 with full debug information; assertions stay on.
# The test programs from unity files, as in stage 10 (scripts/lib/line-tables.cmake).
cmake -S . -B build/sanitize -DZENTAK_SANITIZE=ON -DZENTAK_WERROR=OFF -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g1" -DCMAKE_C_FLAGS_DEBUG="-O1 -g1" -DZENTAK_UNITY_TESTS=ON
cmake --build build/sanitize -j"$(nproc)"
# exitcode: a status no tool gives of its own accord, so a report never
# passes for a usage error (1) or a bus failure (2).
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:exitcode=99:strict_string_checks=1:detect_stack_use_after_return=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
# One test a core, not two as in stage 10: under the sanitizers the tests
# compute more, and the kernel test's virtual machine, sharing a core with
# a second test, missed the last keys keyd sent within its readers' time.
cd build/sanitize && ctest --output-on-failure -j"$(nproc)"
