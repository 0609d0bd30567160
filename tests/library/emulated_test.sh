#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The zentak developers
# SPDX-License-Identifier: GPL-2.0-or-later
#
# The library as other programs meet it, on the emulated module: a C program,
# Python through ctypes, the bus chosen with ZENTAK_I2C_BUS, a program that
# defines its own delay() (shared and static), and programs started with
# standard input, output and error closed.
# Usage: emulated_test.sh ZENTAK_EMU ZENTAK_LCD ZENTAK_HELLO OWN_DELAY_SHARED
#        OWN_DELAY_STATIC DESCRIPTOR_PROBE LIBZENTAK_SO
# with ZENTAK_VERSION, the version the library must report, in the environment.
set -uo pipefail
: "${ZENTAK_VERSION:?the version the library must report}"
emu=$1 lcd=$2 hello=$3 own_shared=$4 own_static=$5 probe=$6 library=$7
failed=0
tmp=$(mktemp -d) && trap 'rm -rf "$tmp"' EXIT
run() {  # run [VAR=value...] EMU-OPTIONS... -- PROGRAM ARGS...: sets out, err, status
  local vars=()
  while [[ $1 == *=* && $1 != -* ]]; do vars+=("$1"); shift; done
  status=0
  out=$(env "${vars[@]}" "$emu" "$@" 2>"$tmp/err") || status=$?
  err=$(cat "$tmp/err")
}
expect() {  # expect WHAT EXPECTED ACTUAL
  if [ "$2" = "$3" ]; then echo "ok: $1"; else
    echo "FAILED: $1"; printf '  expected: %s\n  actual:   %s\n  stderr:\n%s\n' "$2" "$3" "$err"
    failed=1; fi
}
has() { [[ $err == *"$1"* ]] && echo yes || echo no; }

run --firmware 2.10 --id 0x4207 -- "$hello"
expect "a C99 program: versions and ID" \
  "libzentak $ZENTAK_VERSION, module at 0x3c on /dev/i2c-1: firmware 2.10, device ID 0x4207/0" "$out/$status"
expect "a C99 program: its text on the display" yes "$(has '|Hello from C    |')"

run --firmware 2.10 -- python3 -c '
import ctypes, sys
lib = ctypes.CDLL(sys.argv[1])
lib.zentak_version.restype = ctypes.c_char_p
lib.zentak_join.argtypes = [ctypes.c_uint8]
handle = lib.zentak_join(0x3c)
text = ctypes.create_string_buffer(8)
lib.Version(handle, text)
print(lib.zentak_version().decode(), text.value.decode(), lib.zentak_error())' "$library"
expect "Python through ctypes: zentak_join and Version" "$ZENTAK_VERSION 2.10 0/0" "$out/$status"

# The bus from ZENTAK_I2C_BUS: a number, a path, a bus that is not there.
run ZENTAK_I2C_BUS=3 --bus 3 -- "$lcd" 0x3c 1 1 Three
expect "ZENTAK_I2C_BUS=3 reaches the module on /dev/i2c-3" 0/yes "$status/$(has '|Three           |')"
run ZENTAK_I2C_BUS=/dev/i2c-3 --bus 3 -- "$hello"
expect "ZENTAK_I2C_BUS as a path" "0/yes" "$status/$([[ $out == *"on /dev/i2c-3:"* ]] && echo yes)"
run --bus 3 -- "$hello"
expect "without ZENTAK_I2C_BUS, the default bus and not the one served" \
  "/2/Error: cannot open the I2C bus /dev/i2c-1: No such file or directory" \
  "$out/$status/${err%%$'\n'*}"
# A bus outside the emulator's reaches this machine's /dev: take a number
# that this machine has no device for either.
absent=4
while [ -e "/dev/i2c-$absent" ]; do absent=$((absent + 1)); done
run ZENTAK_I2C_BUS=$absent --bus 3 -- "$lcd" 0x3c 1 1 Hi
expect "a bus that is not there is named in the error" \
  "/2/Error: cannot open the I2C bus /dev/i2c-$absent: No such file or directory; the buses here are: 3 (ZENTAK_I2C_BUS=N chooses one)" \
  "$out/$status/${err%%$'\n'*}"
run ZENTAK_I2C_BUS=first --bus 3 -- "$lcd" 0x3c 1 1 Hi
expect "a ZENTAK_I2C_BUS that names no bus: status 1" \
  "/1/Error: ZENTAK_I2C_BUS=first is no I2C bus: give its number (3 for /dev/i2c-3) or its device path" \
  "$out/$status/${err%%$'\n'*}"

# delay() and wiringPiI2CRead() of the program's own stay the program's.
for own in "$own_shared" "$own_static"; do
  run --firmware 2.10 -- "$own"
  expect "$(basename "$own"): the library's own pauses and reads" \
    "version 2.10, own functions called 0 times/0/yes" "$out/$status/$(has 'pauses: all long enough')"
done

# Standard input, output and error closed: the tool's output cannot reach the
# bus, so it fails to write as on a full disk, and the module sees exactly the
# transactions of such a run. (Were the bus its standard output, the writes
# would succeed into the device and the run would go on.)
transactions() { sed -n 's/^transactions: //p' "$1"; }
status=0
"$emu" --report "$tmp/full" -- "$lcd" 0x3c 1 1 Closed >/dev/full 2>/dev/null || status=$?
full="$status/$(transactions "$tmp/full")"
for closed in '>&-' '<&- >&- 2>&-'; do
  status=0
  "$emu" --report "$tmp/closed" -- sh -c "exec \"\$0\" 0x3c 1 1 Closed $closed" "$lcd" || status=$?
  expect "zentak_lcd started with $closed: the run of one whose output is lost" \
    "$full" "$status/$(transactions "$tmp/closed")"
done
run --firmware 2.10 -- "$probe" "$tmp/probe" 2.10
expect "the connection of a program started with 0-2 closed" \
  "0/handle above 2: yes
close-on-exec: yes
version: 2.10" "$status/$(cat "$tmp/probe" 2>/dev/null)"

exit $failed
