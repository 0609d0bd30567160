#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The zentak developers
# SPDX-License-Identifier: GPL-2.0-or-later

# Two-core cost: 65 s (a whole run on a fresh clone, CI=true, two cores of a quiet machine).

# The Debian packages cross-built for arm64 on this machine (the cross
# profile, no tests: they would run under qemu-user), as a board's user
# builds them on a PC: lintian finds no error or warning, the library lands
# in the multiarch folder, and the arm64 programs from the packages run
# under qemu-user on the packaged library.
set -euo pipefail
. scripts/lib/debian-packages.sh
work=$PWD/build/packages-arm64
rm -rf "$work" && mkdir -p "$work"
jobs=$(nproc)
version=$(package_version)
step() { echo "--- $* ($SECONDS s)"; }

step "the packages cross-built for arm64, run under qemu-user"
cross=$work
copy_source "$cross/src"
(cd "$cross/src" && DEB_BUILD_OPTIONS="nocheck parallel=$jobs" \
  dpkg-buildpackage -us -uc -b -a arm64 -Pcross,nocheck >"$cross/dpkg-buildpackage.log" 2>&1) ||
  { tail -40 "$cross/dpkg-buildpackage.log"; echo "FAILED: dpkg-buildpackage -a arm64"; exit 1; }
run_lintian "$cross/zentak_${version}_arm64.changes"
for package in libzentak1 libzentak-dev zentak-tools zentak-lcdproc zentak-keyd zentak-mqtt; do
  dpkg-deb -x "$cross/${package}_${version}_arm64.deb" "$cross/tree"
done
for package in zentak-emu python3-zentak; do
  [ ! -e "$cross/${package}_${version}_arm64.deb" ] ||
    { echo "FAILED: the cross profile still builds $package"; exit 1; }
done
[ -e "$cross/tree/usr/lib/aarch64-linux-gnu/libzentak.so.1" ] ||
  { echo "FAILED: the arm64 library is not in the multiarch folder"; exit 1; }
depends_on "$(dpkg-deb -f "$cross/libzentak1_${version}_arm64.deb" Depends)" libi2c0 ||
  { echo "FAILED: the arm64 libzentak1 does not depend on libi2c0"; exit 1; }
status=0
out=$(LD_LIBRARY_PATH=$cross/tree/usr/lib/aarch64-linux-gnu qemu-aarch64 -L /usr/aarch64-linux-gnu \
  "$cross/tree/usr/bin/zentak_lcd" 2>&1) || status=$?
[ "$status" = 1 ] && [[ $out == *"Usage: zentak_lcd"* ]] ||
  { echo "FAILED: the arm64 zentak_lcd under qemu-aarch64: status $status, output: $out"; exit 1; }
echo "ok: the arm64 zentak_lcd from its package runs under qemu-aarch64 on the packaged library"
out=$(LD_LIBRARY_PATH=$cross/tree/usr/lib/aarch64-linux-gnu qemu-aarch64 -L /usr/aarch64-linux-gnu \
  "$cross/tree/usr/sbin/zentak_keyd" --help 2>&1) && [[ $out == "Usage: zentak_keyd"* ]] ||
  { echo "FAILED: the arm64 zentak_keyd --help under qemu-aarch64: $out"; exit 1; }
echo "ok: the arm64 zentak_keyd from its package runs under qemu-aarch64"
out=$(LD_LIBRARY_PATH=$cross/tree/usr/lib/aarch64-linux-gnu qemu-aarch64 -L /usr/aarch64-linux-gnu \
  "$cross/tree/usr/bin/zentak" --help 2>&1) && [[ $out == "Usage: zentak "* ]] ||
  { echo "FAILED: the arm64 zentak --help under qemu-aarch64: $out"; exit 1; }
echo "ok: the arm64 zentak command from its package runs under qemu-aarch64"
file "$cross/tree/usr/lib/aarch64-linux-gnu/lcdproc/zentak.so" | grep -q 'ARM aarch64' ||
  { echo "FAILED: the arm64 zentak-lcdproc holds no arm64 zentak.so"; exit 1; }
echo "ok: the arm64 LCDd driver is an arm64 object in the multiarch lcdproc folder"

step "done"
