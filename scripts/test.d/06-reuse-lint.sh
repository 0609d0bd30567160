#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The zentak developers
# SPDX-License-Identifier: GPL-2.0-or-later

# Two-core cost: 0 s (a whole run on a fresh clone, CI=true, two cores of a quiet machine).

# Every file carries its copyright and licence (reuse lint, REUSE 3.0): an
# SPDX line in the file, or an entry in .reuse/dep5 for a format without
# comments; every licence named has its text under LICENSES/.
set -uo pipefail
dir=.
if ! git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  # Without git, reuse would read the build trees too: lint a copy without them.
  dir=$(mktemp -d) && trap 'rm -rf "$dir"' EXIT
  tar --exclude='./build*' --exclude=./.cache -cf - . | tar -xf - -C "$dir"
fi
log=$(mktemp) && trap 'rm -f "$log"; [ "$dir" = . ] || rm -rf "$dir"' EXIT
if reuse --root "$dir" lint > "$log" 2>&1; then
  grep -E '^\* Files with license information' "$log"
  exit 0
fi
missing=$(awk '/^# MISSING/ {on = 1; next} /^# / {on = 0} on && /^\* / {print "  " $2}' "$log" | sort -u)
if [ -n "$missing" ]; then
  echo "Error: these files lack a copyright or licence line; add both with scripts/annotate.sh FILE..."
  echo "(or, for a format without comments, an entry in .reuse/dep5):"
  echo "$missing"
fi
echo "reuse lint:"
cat "$log"
exit 1
