#!/bin/sh
# SPDX-FileCopyrightText: 2026 The zentak developers
# SPDX-License-Identifier: GPL-2.0-or-later
#
# A unit as systemd reads it: no warning from `systemd-analyze verify` (its
# Documentation= man page found too), and its sandbox still rated at most
# MAX_EXPOSURE tenths (default 10: "safe", 1.0 of 10) by `systemd-analyze
# security`, so that a loosened setting is noticed. A template unit
# (name@.service) is checked as its instance INSTANCE.
#   verify_unit.sh UNIT MAN_PAGE DAEMON WORK_DIR [MAX_EXPOSURE [INSTANCE]]
set -eu
unit=$1 page=$2 daemon=$3 work=$4 threshold=${5:-10} instance=${6:-}
command -v systemd-analyze >/dev/null ||
  { echo "FAILED: systemd-analyze not found; install scripts/packages/test.txt"; exit 1; }
rm -rf "$work" && mkdir -p "$work/man/man$(echo "$page" | sed 's/.*\.//')"
cp "$page" "$work/man/man$(echo "$page" | sed 's/.*\.//')/"
name=$(basename "$unit")
# The unit names the installed path; the check wants a program that exists.
sed "s|^ExecStart=[^ ]*|ExecStart=$daemon|" "$unit" > "$work/$name"
case $name in
  *@.service) checked=${name%@.service}@$instance.service; ln -s "$name" "$work/$checked" ;;
  *) checked=$name ;;
esac
out=$(cd "$work" && MANPATH="$work/man" systemd-analyze verify "./$checked" 2>&1) || {
  # Outside a booted system (a build root with an empty /run) a user's
  # systemd-analyze cannot make its runtime folder: nothing to check with.
  if [ "$(id -u)" != 0 ] && [ ! -d /run/systemd ]; then
    case $out in *"/run/systemd"*)
      echo "skip: systemd-analyze cannot run here (no /run/systemd, not root): $out"; exit 77 ;;
    esac
  fi
  echo "FAILED: systemd-analyze verify:"; echo "$out"; exit 1; }
[ -z "$out" ] || { echo "FAILED: systemd-analyze verify warns:"; echo "$out"; exit 1; }
echo "ok: systemd-analyze verify"
out=$(cd "$work" && systemd-analyze security --offline=true --threshold="$threshold" "./$checked" 2>&1) ||
  { echo "FAILED: the unit's sandbox is rated above $threshold tenths:"; echo "$out"; exit 1; }
echo "ok: $(echo "$out" | tail -n 1)"
