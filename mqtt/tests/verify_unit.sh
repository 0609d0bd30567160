#!/bin/sh
# SPDX-FileCopyrightText: 2026 The zentak developers
# SPDX-License-Identifier: GPL-2.0-or-later
#
# zentak-mqtt@.service as systemd reads it, as an instance: no warning from
# `systemd-analyze verify` (its man page found too), and its sandbox rated
# at most 2.0 of 10 by `systemd-analyze security` (it needs the network, which
# keyd's unit does not), so that a loosened setting is noticed.
#   verify_unit.sh UNIT MAN_PAGE DAEMON WORK_DIR
set -eu
unit=$1 page=$2 daemon=$3 work=$4
command -v systemd-analyze >/dev/null ||
  { echo "FAILED: systemd-analyze not found; install scripts/packages/test.txt"; exit 1; }
rm -rf "$work" && mkdir -p "$work/man/man8"
cp "$page" "$work/man/man8/"
sed "s|^ExecStart=[^ ]*|ExecStart=$daemon|" "$unit" > "$work/zentak-mqtt@.service"
ln -s "zentak-mqtt@.service" "$work/zentak-mqtt@door.service"
out=$(cd "$work" && MANPATH="$work/man" systemd-analyze verify ./zentak-mqtt@door.service 2>&1) ||
  { echo "FAILED: systemd-analyze verify:"; echo "$out"; exit 1; }
[ -z "$out" ] || { echo "FAILED: systemd-analyze verify warns:"; echo "$out"; exit 1; }
echo "ok: systemd-analyze verify"
out=$(cd "$work" && systemd-analyze security --offline=true --threshold=20 ./zentak-mqtt@door.service 2>&1) ||
  { echo "FAILED: the unit's sandbox is rated above 2.0:"; echo "$out"; exit 1; }
echo "ok: $(echo "$out" | tail -n 1)"
