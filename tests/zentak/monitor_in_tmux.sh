#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The zentak developers
# SPDX-License-Identifier: GPL-2.0-or-later

# zentak monitor on a real terminal (a tmux pane), on the emulated module with
# channel 3 touched from 1 s to 2 s: the view is redrawn in place, and while
# the touch lasts channel 3's bar runs past the trigger mark and says so; so
# it is under the emulator's live view too.
# Usage: monitor_in_tmux.sh ZENTAK_EMU ZENTAK WORK_DIR
set -uo pipefail
emu=$1 zentak=$2 work=$3
rm -rf "$work" && mkdir -p "$work"
command -v tmux >/dev/null || { echo "FAIL: tmux is not installed (scripts/packages/test.txt)"; exit 1; }

socket=$work/tmux.socket
tmux_() { tmux -S "$socket" "$@"; }
trap 'tmux_ kill-server 2>/dev/null' EXIT

# 40 samples, 100 ms apart: about 4 s, the touch in the middle.
tmux_ -f /dev/null new-session -d -x 100 -y 20 \
  "$emu --report $work/report --touch 3@1s+1s -- $zentak -a 0x3c monitor --count 40 --interval 100; echo status \$? >$work/status; sleep 30"

failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# The screens while it runs, every 100 ms.
for i in $(seq 1 60); do
  tmux_ capture-pane -p >"$work/screen.$i" 2>/dev/null
  [ -s "$work/status" ] && break
  sleep 0.1
done
tmux_ capture-pane -p >"$work/screen.last"

[ "$(cat "$work/status" 2>/dev/null)" = "status 0" ] || fail "monitor ended with $(cat "$work/status" 2>/dev/null || echo nothing)"

# Redrawn in place: the heading stays on the pane's first line, once.
heading_lines=$(grep -c "^zentak monitor at 0x3c" "$work/screen.last")
[ "$heading_lines" = 1 ] || fail "the heading shows $heading_lines times: the view was not redrawn in place"
grep -q "^zentak monitor at 0x3c: sample 40, trigger 100, hysteresis 10" "$work/screen.last" ||
  fail "the last screen is not sample 40: $(head -1 "$work/screen.last")"

# The bar is 40 cells on a scale of twice the trigger: the release level
# (100 - 10) in cell 19, the trigger in cell 21. While touched, channel 3's bar
# is filled past the trigger mark and its line ends with "above"; the other
# channels' bars are empty, with both marks. Beside each bar: noise sd and
# peak-to-peak, the touch's peak and SNR ("-" before a touch).
touched=$(grep -l '^      3 .*\[#\{18\}:#|#\{18\}.\] .* above$' "$work"/screen.* | head -1)
[ -n "$touched" ] || fail "no screen shows channel 3 past the trigger"
if [ -n "$touched" ]; then
  grep -q '^      1      500      0  \[ \{18\}: | \{19\}\]    0.0    0     -     -$' "$touched" ||
    fail "channel 1 in $touched: $(grep '^      1 ' "$touched")"
  grep -q '^keys: 3$' "$touched" || grep -q '^keys: 3$' "$work/screen.last" ||
    fail "the touch of channel 3 gave no key 3"
fi
# After the touch the bar falls back below the trigger.
grep -q '^      3 .*\] above$' "$work/screen.last" && fail "channel 3 is still above the trigger at the end"
grep -q '^keys: 3$' "$work/screen.last" || fail "the last screen does not list key 3: $(grep '^keys' "$work/screen.last")"
# The quiet channel's touch of 400: its peak, and a ratio that stays finite.
# The noise beside it is 0 unless a sample fell on the touch's 20 ms rise or
# fall, which a loaded machine's timing may bring, so only its form is held.
grep -q '^      3 .*\] \+[0-9]\+\.[0-9] \+[0-9]\+   400 \+[0-9]\+$' "$work/screen.last" ||
  fail "channel 3's figures after the touch: $(grep '^      3 ' "$work/screen.last")"

if [ "$failures" -gt 0 ]; then
  echo "--- last screen"; cat "$work/screen.last"
  exit 1
fi
echo "ok: the monitor redraws in place and channel 3's bar crosses the trigger while touched"

# Under the emulator's live view on the same terminal the monitor keeps its
# view, redrawn in place below the module's frame, rather than a line a sample.
# A server of its own: a new one on the old socket may meet the old one ending.
rm -f "$work/status"
tmux_ kill-server 2>/dev/null
socket=$work/tmux-live.socket
tmux_ -f /dev/null new-session -d -x 110 -y 30 \
  "$emu --live --report $work/report --touch 3@1s+1s -- $zentak -a 0x3c monitor --count 30 --interval 100; echo status \$? >$work/status; sleep 30"
for _ in $(seq 1 100); do
  [ -s "$work/status" ] && break
  sleep 0.1
done
tmux_ capture-pane -p >"$work/screen.live"
[ "$(cat "$work/status" 2>/dev/null)" = "status 0" ] || fail "monitor under --live ended with $(cat "$work/status" 2>/dev/null || echo nothing)"
grep -q "^keys 1-8 touch that channel" "$work/screen.live" || fail "no live view on the screen"
[ "$(grep -c "^zentak monitor at 0x3c" "$work/screen.live")" = 1 ] ||
  fail "under --live the monitor's heading is not shown once, in place"
grep -q "^zentak monitor at 0x3c: sample 30, trigger 100" "$work/screen.live" ||
  fail "under --live the last view is not sample 30"
grep -q '^      3 .*\[' "$work/screen.live" || fail "under --live channel 3 has no bar"
grep -q '^sample [0-9]' "$work/screen.live" && fail "under --live the monitor fell back to a line a sample"
if [ "$failures" -gt 0 ]; then
  echo "--- the screen under --live"; cat "$work/screen.live"
  exit 1
fi
echo "ok: under the live view the monitor keeps its bars, redrawn in place"
