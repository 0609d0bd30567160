#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The zentak developers
# SPDX-License-Identifier: GPL-2.0-or-later

# The tools' standard output where it can go wrong: a full disk, a reader that
# has gone (SIGPIPE ignored), a run stopped with SIGINT, and a terminal shared
# with standard error. The tools are their recorder builds, so the module's
# replies are scripted.
# Usage: tool_output.sh TUNE_REC LCD_REC WORK_DIR
set -uo pipefail
tune=$1 lcd=$2 work=$3
rm -rf "$work" && mkdir -p "$work"
failures=0

fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# expect NAME STATUS WANTED_STATUS FILE WANTED_TEXT: the status and the file's exact bytes.
expect() {
  local name=$1 status=$2 wanted_status=$3 file=$4 wanted=$5
  [ "$status" = "$wanted_status" ] || fail "$name: status $status, not $wanted_status"
  local got
  got=$(cat "$file"; printf x)
  got=${got%x}
  [ "$got" = "$wanted" ] || fail "$name: $(printf '%q' "$got") instead of $(printf '%q' "$wanted")"
}

no_space=$'Error: cannot write the output: No space left on device\n'
broken_pipe=$'Error: cannot write the output: Broken pipe\n'

# --- A full disk: every run that prints ends with status 3 and the reason ---
ZENTAK_REC_READS=2,10 "$tune" 0x3c 2 >/dev/full 2>"$work/err"
expect "zentak_tune >/dev/full" $? 3 "$work/err" "$no_space"
ZENTAK_REC_READS=2,10,5,12,0 "$lcd" 0x3c 1 1 Hi >/dev/full 2>"$work/err"
expect "zentak_lcd >/dev/full" $? 3 "$work/err" "$no_space"
# Started with standard output closed, as some service managers do.
ZENTAK_REC_READS=2,10,0 "$lcd" 0x3c 1 1 Hi >&- 2>"$work/err"
expect "zentak_lcd >&-" $? 3 "$work/err" \
  $'Error: cannot write the output: Bad file descriptor; standard output is not open\n'
# The usage text keeps its status.
"$lcd" >/dev/full 2>"$work/err"
expect "usage >/dev/full" $? 1 "$work/err" ""

# --- A pipe whose reader has gone, SIGPIPE ignored as some shells leave it ---
# The fifo is opened for reading and writing, then the reading end is closed:
# the writer is left with no reader before the tool starts, without a race.
mkfifo "$work/fifo"
(
  trap '' PIPE
  exec 3<>"$work/fifo" 4>"$work/fifo" 3<&-
  ZENTAK_REC_READS=2,10 "$tune" 0x3c 1 >&4 2>"$work/err"
  echo $? >"$work/status"
  ZENTAK_REC_READS=2,10,5,0 "$lcd" 0x3c 1 1 Hi >&4 2>"$work/err-lcd"
  echo $? >"$work/status-lcd"
)
expect "zentak_tune to a closed pipe" "$(cat "$work/status")" 3 "$work/err" "$broken_pipe"
expect "zentak_lcd to a closed pipe" "$(cat "$work/status-lcd")" 3 "$work/err-lcd" "$broken_pipe"

# --- Stopped with SIGINT mid-run: every cycle shown so far is in the file ---
banner=$'\nI2C address = 3c\nCount set to = 100\nFirmware Version 2.10\n'
zeros="   0    0    0    0    0    0    0    0 "
cycle=$'\n\n'"$zeros"$'\n'"$zeros"
set -m # a background job of a script otherwise ignores SIGINT
ZENTAK_REC_REAL_PAUSES=1 ZENTAK_REC_READS=2,10 "$tune" 0x3c 100 >"$work/cycles" &
pid=$!
set +m
# A cycle takes half a second; the tool is stopped once two are in the file.
for _ in $(seq 200); do
  [ "$(stat -c %s "$work/cycles")" -ge $((${#banner} + 2 * ${#cycle})) ] && break
  sleep 0.1
done
kill -INT "$pid"
wait "$pid"
status=$?
[ "$status" = 130 ] || fail "zentak_tune stopped with SIGINT: status $status, not 130"
kept=$(cat "$work/cycles"; printf x)
kept=${kept%x}
shown=$banner
while [ ${#shown} -lt ${#kept} ]; do shown+=$cycle; done
if [ ${#kept} -lt $((${#banner} + 2 * ${#cycle})) ] || [ "$kept" != "$shown" ]; then
  fail "zentak_tune stopped with SIGINT kept $(printf '%q' "$kept")"
fi

# --- A terminal for both streams: the error starts on a line of its own ---
# script(1) runs the command on a new pseudo-terminal; the terminal turns
# each line break into CR LF; with -e its status is the command's.
on_terminal() {
  script -qec "$1" /dev/null </dev/null >"$work/tty" 2>&1
}
hint="Remote I/O error; check the wiring, the power and the address (i2cdetect lists what answers)"
on_terminal "ZENTAK_REC_READS=2,10,5,12,7,0 ZENTAK_REC_FAIL_FROM=11 '$lcd' 0x3c 1 1 Hi"
expect "terminal, error after an unfinished line" $? 2 "$work/tty" \
  $'\r\nI2C address = 3c\r\nFirmware Version 2.10\r\n\r\nKeys in buffer \r\n 5 12\r\nError: no answer from the module at 0x3c while reading the key buffer: '"$hint"$'\r\n'
on_terminal "ZENTAK_REC_READS=2,10 ZENTAK_REC_FAIL_FROM=3 '$tune' 0x3c 1"
expect "terminal, error after a finished line" $? 2 "$work/tty" \
  $'\r\nI2C address = 3c\r\nCount set to = 1\r\nFirmware Version 2.10\r\nError: no answer from the module at 0x3c while reading the channels: '"$hint"$'\r\n'
# Standard error elsewhere: its bytes stay as they are.
on_terminal "ZENTAK_REC_READS=2,10,5,12,7,0 ZENTAK_REC_FAIL_FROM=11 '$lcd' 0x3c 1 1 Hi 2>'$work/err'"
expect "terminal output, error to a file" $? 2 "$work/err" \
  "Error: no answer from the module at 0x3c while reading the key buffer: $hint"$'\n'

[ "$failures" = 0 ] || exit 1
echo "tool output: full disk, closed pipe, SIGINT and a shared terminal as expected"
