#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The zentak developers
# SPDX-License-Identifier: GPL-2.0-or-later

# Installs what the tests need, builds, and runs every check in scripts/test.d/
# in order. Exits non-zero when any check fails.
#   scripts/test.sh            every check
#   scripts/test.sh 10 20      only the checks whose names start with these
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
if [ "${ZENTAK_SKIP_DEPS:-}" != 1 ]; then
  scripts/install-deps.sh || { echo "Error: installing the packages failed"; exit 1; }
fi

passed=0 failed=0 failures=()
for check in scripts/test.d/*.sh; do
  name=$(basename "$check" .sh)
  if [ $# -gt 0 ]; then
    wanted=0
    for prefix in "$@"; do [[ $name == "$prefix"* ]] && wanted=1; done
    [ $wanted = 1 ] || continue
  fi
  echo "=== $name"
  start=$SECONDS
  if bash "$check"; then
    passed=$((passed + 1)); echo "=== $name: passed in $((SECONDS - start)) s"
  else
    failed=$((failed + 1)); failures+=("$name"); echo "=== $name: FAILED in $((SECONDS - start)) s"
  fi
done
[ $failed -eq 0 ] || echo "failed checks: ${failures[*]}"
echo "checks: $passed passed, $failed failed"
[ $failed -eq 0 ]
