#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The zentak developers
# SPDX-License-Identifier: GPL-2.0-or-later

# The examples against the emulated module, as a user would try them without
# hardware: what each leaves on the display, what it prints, its exit status.
# Usage: emulated_test.sh ZENTAK_EMU ZENTAK_BARGRAPH ZENTAK_KEYS ZENTAK_CPP_MODULE
set -uo pipefail
emu=$1 bargraph=$2 keys=$3 cpp_module=$4
failed=0
run() {  # run EMU-OPTIONS... -- PROGRAM ARGS...: sets out, err, status
  status=0
  out=$("$emu" "$@" 2>"$tmp") || status=$?
  err=$(cat "$tmp")
}
expect() {  # expect WHAT CONDITION-RESULT
  if [ "$2" = 0 ]; then echo "ok: $1"; else
    echo "FAILED: $1"; printf '  status %s\n  stdout:\n%s\n  stderr:\n%s\n' "$status" "$out" "$err"
    failed=1; fi
}
has() { [[ $err == *"$1"* ]]; echo $?; }
tmp=$(mktemp) && trap 'rm -f "$tmp"' EXIT

# Keys waiting in the buffer: each shown, then the last one stays.
run --keys 5,200 -- "$keys" 0x3c 2 5
expect "zentak_keys prints the two waiting codes" "$([ "$out/$status" = $'5\n200/0' ]; echo $?)"
expect "zentak_keys leaves the prompt and the last key" \
  "$(has $'|Press a key     |\n|Key 200 (2 of 2)|')"
expect "zentak_keys takes every code out" "$(has 'key buffer: empty')"
expect "zentak_keys gives the module its pauses" "$(has 'pauses: all long enough')"

# A key that arrives while the example waits.
run --keys 7@300ms -- "$keys" 0x3c 1 5
expect "zentak_keys waits for a key that comes later" "$([ "$out/$status" = "7/0" ]; echo $?)"
expect "zentak_keys shows the key that came" "$(has '|Key 7 (1 of 1)  |')"

# No key within the time: it ends by itself, with status 3.
run -- "$keys" 0x3c 1 0
expect "zentak_keys ends after its time with status 3" "$([ "$out/$status" = "/3" ]; echo $?)"
expect "zentak_keys says it timed out" "$(has 'Timed out after 0 of 1 keys')"

# The module stops answering while the example polls the key buffer.
run --fail-after 20 -- "$keys" 0x3c 1 5
expect "zentak_keys stops with status 2 when the module stops answering" \
  "$([ "$status" = 2 ]; echo $?)"
expect "zentak_keys names what failed" "$(has 'Error: reading the key buffer: ')"

# One frame of bars: blank for 0, one dot row for the smallest delta, all
# eight for full scale, each under its channel's number.
run --readings 0/0,32,64,96,128,160,224,256 -- "$bargraph" 0x3c 1 256
expect "zentak_bargraph prints the deltas" \
  "$([ "$out/$status" = "    0   32   64   96  128  160  224  256/0" ]; echo $?)"
expect "zentak_bargraph draws the bars under the channel numbers" \
  "$(has $'|0 1 2 3 4 5 6 7 |\n|  ⓪ ① ② ③ ④ ⑥ ⑦ |')"
expect "zentak_bargraph loads bars of one to eight rows" "$(has '  .....   .....   .....   .....   .....   .....   .....   #####
  .....   .....   .....   .....   .....   .....   #####   #####
  .....   .....   .....   .....   .....   #####   #####   #####
  .....   .....   .....   .....   #####   #####   #####   #####
  .....   .....   .....   #####   #####   #####   #####   #####
  .....   .....   #####   #####   #####   #####   #####   #####
  .....   #####   #####   #####   #####   #####   #####   #####
  #####   #####   #####   #####   #####   #####   #####   #####')"
expect "zentak_bargraph gives the module its pauses" "$(has 'pauses: all long enough')"

# Several frames follow the readings as they stay; the module failing at
# once ends the run with status 2 and a reason.
run --readings 0/300,300,300,300,300,300,300,300 -- "$bargraph" 0x3c 3
expect "zentak_bargraph runs its frames; deltas above full scale fill the bar" \
  "$([ "$status" = 0 ] && [ "$(grep -c '^  300' <<<"$out")" = 3 ]; echo $?)"
expect "zentak_bargraph's full bars" "$(has '|⑦ ⑦ ⑦ ⑦ ⑦ ⑦ ⑦ ⑦ |')"
run --fail-after 1 -- "$bargraph" 0x3c 1
expect "zentak_bargraph stops with status 2 when the module does not answer" \
  "$([ "$status" = 2 ] && [ -z "$out" ]; echo $?)"
expect "zentak_bargraph names what failed" "$(has 'Error: setting up the display: ')"

# The C++ interface: one screen with version and ID, the averages printed;
# a module that stops answering is an exception, shown with its reason.
run --firmware 2.10 --id 0x1234 --readings 512,498 -- "$cpp_module" 0x3c
expect "zentak_cpp_module prints version, ID and averages" \
  "$([ "$out/$status" = "firmware 2.10, device ID 1234, averages 512 498 498 498 498 498 498 498/0" ]; echo $?)"
expect "zentak_cpp_module shows them on the display" "$(has $'|Firmware 2.10   |\n|ID 1234         |')"
expect "zentak_cpp_module gives the module its pauses" "$(has 'pauses: all long enough')"
run --bus 4 -- "$cpp_module" 0x3c 4
expect "zentak_cpp_module drives the module on a named bus" "$([ "$status" = 0 ]; echo $?)"
run --fail-after 20 -- "$cpp_module" 0x3c
expect "zentak_cpp_module stops with status 2 when the module stops answering" \
  "$([ "$status" = 2 ] && [ -z "$out" ]; echo $?)"
expect "zentak_cpp_module names the operation, the module and the reason" \
  "$(has 'Error: zentak: averages() on the module at 0x3c on /dev/i2c-1: No such device or address')"

exit $failed
