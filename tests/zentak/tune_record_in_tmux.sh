#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The zentak developers
# SPDX-License-Identifier: GPL-2.0-or-later

# zentak tune record run by hand in a real terminal (a tmux pane with a
# shell), on the emulated module, with keys typed on the keyboard while
# "touch key 2 now" shows, as a user rehearsing without --live does. The
# keys neither show among the prompts nor reach the shell after the
# recording, the program says once that typed keys touch nothing, and the
# terminal's mode is the shell's again, whether the recording ran to its
# end, was stopped with Ctrl-C or failed on the bus.
# Usage: tune_record_in_tmux.sh ZENTAK_EMU ZENTAK WORK_DIR
set -uo pipefail
emu=$1 zentak=$2 work=$3
rm -rf "$work" && mkdir -p "$work"
command -v tmux >/dev/null || { echo "FAIL: tmux is not installed (scripts/packages/test.txt)"; exit 1; }

socket=$work/tmux.socket
tmux_() { tmux -S "$socket" "$@"; }
trap 'tmux_ kill-server 2>/dev/null' EXIT
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}
screen() { tmux_ capture-pane -p -t rec; }
# wait_for TEXT: until the pane shows it (20 s at most, for a busy machine).
wait_for() {
  for _ in $(seq 200); do
    [[ $(screen) == *"$1"* ]] && return 0
    sleep 0.1
  done
  return 1
}

# run NAME STATUS EMU-OPTIONS -- RECORD-OPTIONS: one recording typed at a
# shell's prompt; after "touch key 2 now" ten 2s are typed, then Ctrl-C for
# STATUS 130.
run() {
  local name=$1 status=$2 emu_options=() record_options=()
  shift 2
  while [ "$1" != -- ]; do emu_options+=("$1"); shift; done
  shift
  record_options=("$@")
  tmux_ kill-session -t rec 2>/dev/null
  tmux_ -f /dev/null new-session -d -s rec -x 120 -y 30 "env PS1='shell> ' bash --norc --noprofile"
  wait_for "shell>" || { fail "$name: no shell"; return; }
  tmux_ send-keys -t rec -l "stty -g >$work/before; $(printf '%q ' "$emu" "${emu_options[@]}" \
    -- "$zentak" -a 0x3c tune record "${record_options[@]}" "$work/rec.csv")2>&1; \
echo status=\$?; stty -g >$work/after"
  tmux_ send-keys -t rec Enter
  wait_for "touch key 2 now" || { fail "$name: no prompt to touch key 2"; screen; return; }
  tmux_ send-keys -t rec -l 2222222222
  [ "$status" = 130 ] && { sleep 0.3; tmux_ send-keys -t rec C-c; }
  wait_for "status=" || { fail "$name: the recording never ended"; screen; return; }
  wait_for $'\nshell>' || { fail "$name: no prompt after the recording"; screen; return; }
  sleep 0.2  # what the shell would echo of keys left to it
  local shown
  shown=$(screen | sed '/^$/d')
  [[ $shown == *"status=$status"* ]] || fail "$name: not status $status"
  [ "$(tail -1 <<<"$shown")" = "shell>" ] ||
    fail "$name: the typed keys reached the shell: \"$(tail -1 <<<"$shown")\""
  grep -q 2222 <<<"$shown" && fail "$name: the typed keys show on the screen"
  [ "$(grep -c "keys typed here do not touch the panel" <<<"$shown")" = 1 ] ||
    fail "$name: not said once that typed keys touch nothing"
  cmp -s "$work/before" "$work/after" ||
    fail "$name: the terminal's mode was not given back ($(cat "$work/before") then $(cat "$work/after"))"
  if [ "$failures" -gt 0 ]; then echo "--- $name"; echo "$shown"; else echo "ok: $name"; fi
}

run "to its end" 0 -- --keys 2 --rest 500 --hold 1500 --gap 300
run "stopped with Ctrl-C" 130 -- --keys 2,3 --rest 500 --hold 3000 --gap 300
# About 60 transactions a sample: the bus fails some 2 s into the touch.
run "failed on the bus" 2 --fail-after 9000 -- --keys 2 --rest 500 --hold 8000 --gap 300

[ "$failures" = 0 ] || exit 1
