#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The zentak developers
# SPDX-License-Identifier: GPL-2.0-or-later

# Two-core cost: 2 s (a whole run on a fresh clone, CI=true, two cores of a quiet machine).

# Every C and C++ file of the tree formatted as the root .clang-format says
# (clang-format --dry-run -Werror). Names each file that is not, with the
# first of what would change; `clang-format -i FILE` formats it.
set -uo pipefail
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  # Committed files and new ones not yet added, as the checkout has them.
  mapfile -t files < <(git ls-files --cached --others --exclude-standard \
                         '*.c' '*.h' '*.cc' '*.cpp' '*.hpp' | sort -u)
else
  mapfile -t files < <(find . -path './build*' -prune -o -path ./.git -prune -o \
                         -type f \( -name '*.[ch]' -o -name '*.cc' -o -name '*.[ch]pp' \) -print | sort)
fi
existing=()
for f in "${files[@]}"; do [ -f "$f" ] && existing+=("$f"); done
log=$(mktemp) && trap 'rm -f "$log"' EXIT
if clang-format --dry-run -Werror "${existing[@]}" > "$log" 2>&1; then
  echo "clang-format: ${#existing[@]} files as .clang-format says"
  exit 0
fi
echo "Error: these files are not formatted as .clang-format says; format them with clang-format -i FILE..."
sed -n 's/^\([^:]*\):[0-9]*:[0-9]*: error: .*/  \1/p' "$log" | sort -u
echo "First differences:"
head -30 "$log"
exit 1
