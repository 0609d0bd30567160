#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The zentak developers
# SPDX-License-Identifier: GPL-2.0-or-later

# zentak's bash completion in bash with bash-completion loaded: the words it
# offers after each kind of command line.
# Usage: completion_test.sh COMPLETION_FILE
set -uo pipefail
completion=$1
helpers=/usr/share/bash-completion/bash_completion
# shellcheck source=/dev/null
[ -r "$helpers" ] && . "$helpers"
declare -F _init_completion >/dev/null ||
  { echo "FAIL: bash-completion is not installed (scripts/packages/build.txt)"; exit 1; }
# shellcheck source=/dev/null
. "$completion"

failures=0
# offers "LINE" "WANTED": the words offered for the last word of LINE (a
# trailing space: a new word), sorted, against WANTED.
offers() {
  local line=$1 wanted=$2
  read -r -a COMP_WORDS <<<"$line"
  [[ $line == *" " ]] && COMP_WORDS+=("")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMP_LINE=$line COMP_POINT=${#line}
  COMPREPLY=()
  _zentak zentak "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
  local got
  got=$(printf '%s\n' "${COMPREPLY[@]}" | sort | tr '\n' ' ')
  got=${got% }
  if [ "$got" = "$wanted" ]; then
    echo "ok: '$line' offers: $got"
  else
    echo "FAIL: '$line' offers '$got', not '$wanted'"
    failures=$((failures + 1))
  fi
}

offers "zentak d" "detect doctor"
offers "zentak -a 0x3c m" "mode monitor"
offers "zentak -b 1 -a 0x3c get re" "repeat"
offers "zentak -a 0x3c set tr" "trigger="
offers "zentak --j" "--json"
offers "zentak --rom " "a00 a02"
offers "zentak --rom a02 -a 0x3c pr" "print"
offers "zentak --a" "--address --all"
offers "zentak --all " "backlight clear info print"
offers "zentak -a 0x3c,0x3d c" "clear"
offers "zentak -a 0x3c c" "char charmap clear contrast"
offers "zentak help c" "char charmap clear contrast"
offers "zentak -a 0x3c charmap --" "--help --interval --page"
offers "zentak -a 0x3c keys --" "--count --help --timeout --watch"
offers "zentak -a 0x3c print --r" "--raw --row"
offers "zentak -a 0x3c print hello " ""
offers "zentak detect -" "--help --yes -y"
offers "zentak -a 0x3c tune " "--help record suggest"
offers "zentak -a 0x3c tune record --h" "--help --hold"
offers "zentak tune suggest --" "--apply --help --plot"
exit $((failures > 0))
