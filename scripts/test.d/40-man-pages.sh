#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The zentak developers
# SPDX-License-Identifier: GPL-2.0-or-later

# Two-core cost: 2 s (a whole run on a fresh clone, CI=true, two cores of a quiet machine).

# The man pages as a build makes them (docs/CMakeLists.txt puts the version
# in): each renders with man --warnings and groff -ww without a word, lexgrog
# finds its NAME line, it names this version, and zentak(1) has an entry with
# each command's whole usage line (docs/check_man_pages.sh, which ctest runs
# too). Its own small build: only the pages and the zentak command.
set -euo pipefail
build=build/man-pages
cmake -C scripts/lib/line-tables.cmake -S . -B "$build" -DBUILD_TESTING=OFF -DZENTAK_BENCH=OFF -DZENTAK_PYTHON=OFF \
  -DZENTAK_WERROR=ON >/dev/null
cmake --build "$build" -j"$(nproc)" --target zentak_man zentak_cli >/dev/null
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:[A-Z]*=//p' "$build/CMakeCache.txt")
docs/check_man_pages.sh "$build/docs/man" "$version" "$build/tools/zentak/zentak"
