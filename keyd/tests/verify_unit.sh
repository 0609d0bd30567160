#!/bin/sh
# SPDX-FileCopyrightText: 2026 The zentak developers
# SPDX-License-Identifier: GPL-2.0-or-later
#
# zentak-keyd.service as systemd reads it: no warning from
# `systemd-analyze verify` (its Documentation= man page found too), and its
# sandbox still rated "safe" (exposure at most 1.0 of 10) by
# `systemd-analyze security`, so that a loosened setting is noticed.
#   verify_unit.sh UNIT MAN_PAGE DAEMON WORK_DIR
set -eu
unit=$1 page=$2 daemon=$3 work=$4
command -v systemd-analyze >/dev/null ||
  { echo "FAILED: systemd-analyze not found; install scripts/packages/test.txt"; exit 1; }
rm -rf "$work" && mkdir -p "$work/man/man8"
cp "$page" "$work/man/man8/"
# The unit names the installed path; the check wants a program that exists.
sed "s|^ExecStart=[^ ]*|ExecStart=$daemon|" "$unit" > "$work/zentak-keyd.service"
out=$(cd "$work" && MANPATH="$work/man" systemd-analyze verify ./zentak-keyd.service 2>&1) || {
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
out=$(cd "$work" && systemd-analyze security --offline=true --threshold=10 ./zentak-keyd.service 2>&1) ||
  { echo "FAILED: the unit's sandbox is no longer rated safe:"; echo "$out"; exit 1; }
echo "ok: $(echo "$out" | tail -n 1)"
