#!/usr/bin/env bash
# The native build, warnings as errors, and its whole test suite.
set -euo pipefail
cmake -S . -B build/host -DZENTAK_WERROR=ON
cmake --build build/host -j"$(nproc)"
cd build/host && ctest --output-on-failure -j"$(nproc)"
