#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The zentak developers
# SPDX-License-Identifier: GPL-2.0-or-later

# Puts the copyright and licence lines at the top of files that lack them, in
# each file's comment syntax (reuse annotate): LGPL-2.1-or-later for the
# library (zentak/, bus/), GPL-2.0-or-later for everything else. Files whose
# format has no comments belong in .reuse/dep5 instead.
# Usage: scripts/annotate.sh FILE...
set -euo pipefail
# REUSE-IgnoreStart: the lines below name the tags, they do not license this file.
[ $# -gt 0 ] || { echo "usage: $0 FILE..." >&2; exit 1; }
cd "$(dirname "$0")/.."
root=$PWD
copyright="The zentak developers"
year=2026
for file in "$@"; do
  path=$(realpath --relative-to="$root" "$OLDPWD/$file" 2>/dev/null || echo "$file")
  [ -f "$path" ] || { echo "Error: no file $file" >&2; exit 1; }
  if grep -q 'SPDX-License-Identifier:' "$path"; then
    continue
  fi
  case "$path" in
    zentak/*|bus/*) licence=LGPL-2.1-or-later ;;
    *) licence=GPL-2.0-or-later ;;
  esac
  case "$path" in
    *.[1-8])
      # groff: after a leading preprocessor line ('\" t), which must stay first.
      tmp=$(mktemp)
      {
        if head -1 "$path" | grep -q "^'\\\\\""; then head -1 "$path"; skip=2; else skip=1; fi
        printf '.\\" SPDX-FileCopyrightText: %s %s\n' "$year" "$copyright"
        printf '.\\" SPDX-License-Identifier: %s\n' "$licence"
        tail -n +"$skip" "$path"
      } > "$tmp"
      cat "$tmp" > "$path" && rm -f "$tmp"
      echo "$path: $licence"
      continue ;;
    CMakeLists.txt|*/CMakeLists.txt) style=() ;;
    *.txt|*.in|.clang-*|.ci/*|*/Makefile|Makefile) style=(--style python) ;;
    *) style=() ;;
  esac
  reuse annotate --copyright "$copyright" --year "$year" --license "$licence" \
    --template zentak "${style[@]}" "$path" >/dev/null
  # reuse leaves a blank line after a shebang; the lines belong right under it.
  if head -1 "$path" | grep -q '^#!'; then
    sed -i '2{/^$/d}' "$path"
  fi
  echo "$path: $licence"
done
# REUSE-IgnoreEnd
