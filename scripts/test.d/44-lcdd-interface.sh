#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The zentak developers
# SPDX-License-Identifier: GPL-2.0-or-later

# Two-core cost: 2 s (a whole run on a fresh clone, CI=true, two cores of a quiet machine).

# The LCDd driver builds on its own declaration of LCDd's driver interface
# (lcdproc/lcdd_interface.h). Here it is held to Debian's lcdproc source:
# lcdproc/tests/interface_layout.cpp, built once on ours and once on LCDd's
# headers (with the API version LCDd's configure.ac sets), must print the
# same record size, member offsets, sizes and types, report()'s type and
# numbers, for this machine and for each ARM target (in CI a missing cross
# compiler or qemu fails; elsewhere that target is skipped).
# That the driver loads and works in Debian's LCDd is stage 10's lcdd.* tests.
# The source package is fetched with apt into the build folder (and kept
# there); ZENTAK_LCDPROC_TARBALL=FILE gives a copy at hand instead.
set -euo pipefail
work=$PWD/build/lcdd-interface
mkdir -p "$work"
cmake -DDEST="$work/lcdproc" -DTARBALL="${ZENTAK_LCDPROC_TARBALL:-}" \
  -DSHA256=922d318b161086c02f281b65448ed15b454753e147aef4263f7c6da9e14fd45e \
  -P cmake/lcdproc-source.cmake
theirs=$work/lcdproc/include
api=$(sed -n 's/^AC_DEFINE_UNQUOTED(API_VERSION, *"\([^"]*\)".*/\1/p' "$theirs/configure.ac")
[ -n "$api" ] || { echo "FAILED: no API_VERSION in lcdproc's configure.ac"; exit 1; }

status=0
for target in native aarch64-linux-gnu:qemu-aarch64 arm-linux-gnueabihf:qemu-arm; do
  if [ "$target" = native ]; then
    cxx=g++ run=()
  else
    cxx=${target%%:*}-g++ run=("${target#*:}" -L "/usr/${target%%:*}")
    if ! command -v "$cxx" >/dev/null || ! command -v "${run[0]}" >/dev/null; then
      # CI installs both from scripts/packages/cross.txt: missing there, the
      # ARM layouts would go unchecked.
      if [ "${CI:-}" = true ]; then
        echo "FAILED: $target: no $cxx or ${run[0]} here (scripts/packages/cross.txt)"
        status=1
      else
        echo "skip: $target (no $cxx or ${run[0]} here)"
      fi
      continue
    fi
  fi
  name=${target%%:*}
  "$cxx" -std=c++20 -Wall -Wextra -Werror -I. -o "$work/ours-$name" lcdproc/tests/interface_layout.cpp
  "$cxx" -std=c++20 -I. -I"$theirs" -DZENTAK_LCDD_OWN_HEADERS -DAPI_VERSION="\"$api\"" \
    -o "$work/lcdd-$name" lcdproc/tests/interface_layout.cpp
  "${run[@]}" "$work/ours-$name" > "$work/ours-$name.txt"
  "${run[@]}" "$work/lcdd-$name" > "$work/lcdd-$name.txt"
  if diff -u "$work/lcdd-$name.txt" "$work/ours-$name.txt"; then
    echo "ok: $name: lcdd_interface.h matches LCDd $api's driver interface" \
         "($(grep -c '^Driver::' "$work/ours-$name.txt") members," \
         "$(sed -n 's/^sizeof(Driver) //p' "$work/ours-$name.txt") bytes)"
  else
    echo "FAILED: $name: lcdd_interface.h differs from LCDd's headers (- LCDd, + ours)"
    status=1
  fi
done
exit $status
