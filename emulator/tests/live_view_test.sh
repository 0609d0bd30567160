#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The zentak developers
# SPDX-License-Identifier: GPL-2.0-or-later
#
# zentak_emu --live in a real terminal (tmux): the display while the example
# waits for a key, a key pressed on the keyboard touching that channel, the
# display after it, the program's own output below the view, and q stopping
# the program; a program that prints and changes the display in turns keeps
# every line, and the report follows them.
# Usage: live_view_test.sh ZENTAK_EMU ZENTAK_KEYS ZENTAK_BARGRAPH ZENTAK_LCD
set -uo pipefail
emu=$1 keys=$2 bargraph=$3 lcd=$4
if ! command -v tmux >/dev/null; then
  echo "FAILED: tmux is not installed (it is in scripts/packages/emulator.txt)"
  exit 1
fi
# A tmux server of its own for each run, so that none waits on another's end.
runs=0 socket=
work=$(mktemp -d)
cleanup() {
  for ((i = 1; i <= runs; i++)); do tmux -S "$work/tmux-$i" kill-server 2>/dev/null; done
  rm -rf "$work"
}
trap cleanup EXIT
export TERM=xterm-256color
failed=0

screen() { tmux -S "$socket" capture-pane -p -t live; }
# wait_for TEXT: until the screen shows it (20 s at most, for a busy machine).
wait_for() {
  for _ in $(seq 200); do
    [[ $(screen) == *"$1"* ]] && return 0
    sleep 0.1
  done
  echo "FAILED: the screen never showed: $1"; screen | sed 's/^/  | /'; failed=1; return 1
}
expect() {  # expect WHAT TEXT-ON-SCREEN
  if [[ $(screen) == *"$2"* ]]; then echo "ok: $1"; else
    echo "FAILED: $1: no \"$2\" on the screen:"; screen | sed 's/^/  | /'; failed=1; fi
}
start() {  # start ZENTAK_EMU-ARGS...: in a new 80x24 terminal
  start_plain --report "$work/report" "$@"
}
start_plain() {  # the same with the report on the terminal
  [ -z "$socket" ] || tmux -S "$socket" kill-server 2>/dev/null
  runs=$((runs + 1)) socket=$work/tmux-$runs
  tmux -S "$socket" new-session -d -s live -x 80 -y 24 \
    "$(printf '%q ' "$emu" --live "$@"); echo status=\$?; sleep 60"
}
# in_order TEXT...: the lines (with the scrollback) hold each text once, in
# this order.
in_order() {
  local all last=0 n
  all=$(tmux -S "$socket" capture-pane -p -S -200 -t live)
  for text in "$@"; do
    n=$(grep -nxF -- "$text" <<<"$all" | cut -d: -f1)
    if [ "$(wc -w <<<"$n")" != 1 ] || [ "$n" -le "$last" ]; then
      echo "FAILED: \"$text\" is not once, whole, after line $last:"; sed 's/^/  | /' <<<"$all"
      failed=1; return 1
    fi
    last=$n
  done
}

start -- "$keys" 0x3c 1 20
wait_for "Press a key"
echo "--- before the key:"; screen | sed -n 1,7p
expect "the prompt in the frame while the example waits" $'│Press a key     │\n│                │'
expect "the status line: no key waiting" "keys waiting 0, pauses all long enough, last: "
tmux -S "$socket" send-keys -t live 3
wait_for "Key 3 (1 of 1)"
echo "--- after pressing 3:"; screen | sed -n 1,9p
expect "the key, touching channel 3, shown by the example" $'│Press a key     │\n│Key 3 (1 of 1)  │'
wait_for $'stops the program\n3\n' && echo "ok: the example's own output below the view"
wait_for "status=0"
if grep -qF '|Key 3 (1 of 1)  |' "$work/report"; then echo "ok: the report after the live run"
else echo "FAILED: the report lacks the display:"; cat "$work/report"; failed=1; fi

start -- "$keys" 0x3c 1 30
wait_for "Press a key"
tmux -S "$socket" send-keys -t live q
wait_for "status=143" && echo "ok: q stops the program (SIGTERM)"

# Two modules, one below the other under their addresses: keys touch the
# chosen one's channels, Tab chooses the next. The example reads 0x3d, so a
# key on 0x3c waits in that module's buffer.
start --address 0x3c --address 0x3d -- "$keys" 0x3d 1 20
wait_for "Press a key"
expect "the first module chosen" "> 0x3c (keys 1-8 touch it)"
tmux -S "$socket" send-keys -t live 4
wait_for $'  0x3d\n'
tmux -S "$socket" send-keys -t live Tab
wait_for "> 0x3d (keys 1-8 touch it)"
tmux -S "$socket" send-keys -t live 3
wait_for "Key 3 (1 of 1)"
echo "--- two modules, after 4 on the first and 3 on the second:"; screen | sed -n 1,16p
expect "each display in its own frame" $'│                │\n│                │\n└────────────────┘\n\nbackl'
expect "the key on the second module's display" $'│Press a key     │\n│Key 3 (1 of 1)  │'
wait_for "status=0"
if [[ $(sed -n '/at 0x3c ---/,/^pauses/p' "$work/report") == *"key buffer: 4"* ]]; then
  echo "ok: the key on the first module waits in its buffer"
else echo "FAILED: 0x3c's buffer lacks the 4:"; cat "$work/report"; failed=1; fi

# Custom characters drawn from their patterns beside the frame, under their
# circled slot; the backlight switched off shows in the status line.
start --readings 0/0,32,64,96,128,160,224,256 -- /bin/sh -c \
  "$(printf '%q' "$bargraph") 0x3c 1 256 >/dev/null; PATH=\$PATH:/usr/sbin; i2cset -y 1 0x3c 36 0; sleep 30"
wait_for "backlight off (0)"
echo "--- the bar graph, then the backlight off:"; screen | sed -n 1,7p
expect "the bars in the frame as their slots" '│  ⓪ ① ② ③ ④ ⑥ ⑦ │'
expect "the fullest bar drawn from its pattern" '█████  █████'
expect "the slots under their patterns" '⓪      ①      ②'

# A program that prints a line, changes the display and prints the next: its
# lines stay whole and in order below the view, and the report (on the same
# terminal) comes after them once the program has ended.
lines=()
for i in 1 2 3 4 5 6; do lines+=("line $i of six"); done
start_plain -- /bin/sh -c "for i in 1 2 3 4 5 6; do echo \"line \$i of six\"; \
  $(printf '%q' "$lcd") 0x3c 1 1 \"count \$i\" >/dev/null; sleep 0.2; done; sleep 1"
wait_for "count 6"
echo "--- six lines printed between redraws:"; screen
below=$(screen | sed -n '8,$p')
for line in "${lines[@]}"; do
  [[ $below == *"$line"* ]] || { echo "FAILED: \"$line\" is not below the view"; failed=1; }
done
wait_for "status=0"
in_order "${lines[@]}" "--- emulated zentak module at 0x3c ---" "status=0" &&
  echo "ok: every line whole and in order below the view, the report after them"

# Ctrl-C: what the program says on its way out, then the report, line by line.
start_plain -- /bin/sh -c \
  "trap 'echo \"stopped: one\" >&2; echo \"stopped: two\" >&2; exit 130' INT; echo started; \
   while :; do sleep 0.1; done"
wait_for "started"
tmux -S "$socket" send-keys -t live C-c
wait_for "status=130"
in_order "started" "stopped: one" "stopped: two" "--- emulated zentak module at 0x3c ---" \
  "status=130" && echo "ok: after Ctrl-C the program's last words, then the report"

exit $failed
