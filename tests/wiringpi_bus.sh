#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The zentak developers
# SPDX-License-Identifier: GPL-2.0-or-later

# -DZENTAK_BUS=wiringpi: without wiringPi the configure step stops with a clear
# message; with a library that provides the seven calls (here the recorder,
# built as libwiringPi.so) the tools link against it unchanged and use it.
# Usage: wiringpi_bus.sh SOURCE_DIR WORK_DIR FAKE_LIBWIRINGPI
set -euo pipefail
src=$1 work=$2 fake=$3
rm -rf "$work" && mkdir -p "$work"

if cmake -S "$src" -B "$work/none" -DZENTAK_BUS=wiringpi -DBUILD_TESTING=OFF \
     -DWIRINGPI_LIBRARY=WIRINGPI_LIBRARY-NOTFOUND >"$work/none.log" 2>&1; then
  echo "configure succeeded without wiringPi"; exit 1
fi
grep -q "no wiringPi library was found" "$work/none.log" || { cat "$work/none.log"; exit 1; }

cmake -S "$src" -B "$work/fake" -DZENTAK_BUS=wiringpi -DBUILD_TESTING=OFF \
  -DWIRINGPI_LIBRARY="$fake" >"$work/fake.log" 2>&1 || { cat "$work/fake.log"; exit 1; }
cmake --build "$work/fake" -j2 --target zentak_lcd >>"$work/fake.log" 2>&1 || { cat "$work/fake.log"; exit 1; }
if nm -D --defined-only "$work/fake/libzentak.so" | grep -qw wiringPiI2CRead; then
  echo "libzentak.so carries its own bus calls with ZENTAK_BUS=wiringpi"; exit 1
fi
out=$(LD_LIBRARY_PATH=$(dirname "$fake") ZENTAK_REC_READS=2,10,0 ZENTAK_REC_LOG="$work/bus.log" \
      "$work/fake/zentak_lcd" 0x3c 1 1 Hi)
[ "$out" = $'\nI2C address = 3c\nFirmware Version 2.10' ] || { printf 'output: %q\n' "$out"; exit 1; }
expected='setup 0x3c
write 0xa0
read 0x02
read 0x0a
write 0x1f 0x01
delay 30
write 0x1f 0x80
write 0x20 0x48
write 0x20 0x69
delay 10
write 0x03
read 0x00'
[ "$(cat "$work/bus.log")" = "$expected" ] || { echo "bus log:"; cat "$work/bus.log"; exit 1; }
echo "wiringPi bus: configure check and linked provider as expected"
