#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The zentak developers
# SPDX-License-Identifier: GPL-2.0-or-later

# The man pages as built: each renders with man and groff without a warning,
# lexgrog finds its NAME line (what apropos and whatis show), and its .TH
# line carries this build's version. With the zentak command, zentak(1)'s
# entry for each command has the command's whole usage line as its title.
# Usage: check_man_pages.sh MAN_DIR VERSION [ZENTAK]
set -euo pipefail
dir=$1 version=$2 zentak=${3:-}
status=0
fail() { echo "FAILED: $*"; status=1; }

for page in "$dir"/*.[1-8]; do
  name=$(basename "$page")
  warnings=$( { MANWIDTH=80 man --warnings -l "$page" >/dev/null; groff -t -man -ww -z "$page"; } 2>&1)
  [ -z "$warnings" ] || fail "$name renders with warnings: $warnings"
  lexgrog "$page" >/dev/null 2>&1 || fail "$name: lexgrog finds no NAME line: $(lexgrog "$page" 2>&1)"
  th=$(grep -m1 '^\.TH ' "$page")
  [[ $th == *"\"zentak $version\""* ]] || fail "$name: .TH does not say zentak $version: $th"
done
[ $status = 0 ] && echo "ok: $(ls "$dir"/*.[1-8] | wc -l) pages render cleanly, have a NAME line and say $version"

if [ -n "$zentak" ]; then
  # Each entry's title is the one line after its .TP: rendered alone, on a
  # line wide enough for any of them.
  titles=$(sed -n '/^\.SH COMMANDS/,/^\.SH /{/^\.TP/{n;p}}' "$dir/zentak.1" | while IFS= read -r line; do
             printf '.TH T 1\n.PP\n%s\n' "$line" | groff -man -Tutf8 -rLL=400n -P-cbou 2>/dev/null |
               sed -n 's/^       \([^ ].*\)/\1/p' | head -n 1
           done)
  commands=$("$zentak" --help | sed -n '/^Commands:/,/^$/s/^  \([a-z]\+\) .*/\1/p')
  [ -n "$commands" ] || fail "zentak --help lists no commands"
  squash() { tr -d ' \t' | tr '[:upper:]' '[:lower:]'; }
  for command in $commands; do
    usage=$("$zentak" help "$command" | sed -n '1s/^Usage: zentak \[-b BUS\] \[-a ADDRESS\] \[--json\] //p')
    [ -n "$usage" ] || { fail "zentak help $command gives no usage line"; continue; }
    wanted=$(squash <<<"$usage")
    # An entry may name several commands: "backlight n, contrast n, mode n".
    if ! tr ',' '\n' <<<"$titles" | squash | grep -qxF -- "$wanted"; then
      fail "zentak(1) has no entry titled '$usage' (zentak help $command)"
    fi
  done
  [ $status = 0 ] && echo "ok: zentak(1) has an entry with the whole usage line of each of: $commands" | tr '\n' ' '
  echo
fi
exit $status
