#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The zentak developers
# SPDX-License-Identifier: GPL-2.0-or-later

# Two-core cost: 240 s (a whole run on a fresh clone, CI=true, two cores of a quiet machine).

# The Debian packages built where Debian builds them: in a fresh bookworm
# root (mmdebstrap, its apt sources in the one-line sources.list format) that
# holds only what debian/control declares (apt-get build-dep), by a normal
# user from a home folder of mode 0700, with no network (unshare -n: a
# network namespace of its own with only the loopback), the packages' own
# tests run (dh_auto_test). Then: lintian finds no error or warning, each
# package declares what it needs, libzentak1 carries its symbols file, a
# pkg-config build works on the unpacked packages, and apt installs them
# into another fresh root, pulling in what they declare, where their
# programs run (tests/install/in-root.sh).
# Making the roots needs the network; the build root's tarball is kept in
# build/packages/cache (a new one when debian/control changes).
set -euo pipefail
. scripts/lib/debian-packages.sh
work=$PWD/build/packages
cache=$work/cache
# Jobs for make and ctest: twice the cores, as stage 10 runs the suite. The
# selected tests mostly wait (on LCDd, mosquitto, the emulated module's
# timings), and the compile loses nothing by it.
jobs=$((2 * $(nproc)))
version=$(package_version)
arch=$(dpkg --print-architecture)
step() { echo "--- $* ($SECONDS s)"; }
mirror="deb http://deb.debian.org/debian bookworm main"

step "a bookworm root with debian/control's build dependencies"
# Kept while debian/control and the recipe below stay as they are.
key=$( { cat debian/control; sed -n '/^  mmdebstrap /,/^  mv /p' "$0"; } | sha256sum | cut -c1-16)
tarball=$cache/bookworm-build-$key.tar
if [ -f "$tarball" ]; then
  echo "from $tarball"
else
  rm -rf "$cache" && mkdir -p "$cache"
  mmdebstrap --quiet --variant=buildd \
    --customize-hook='mkdir -p "$1/tmp/control"' \
    --customize-hook='copy-in debian /tmp/control' \
    --customize-hook='chroot "$1" sh -c "apt-get build-dep -q -y /tmp/control >/tmp/apt.log 2>&1 || { cat /tmp/apt.log; exit 1; }"' \
    --customize-hook='rm -rf "$1/tmp/control" "$1/tmp/apt.log"' \
    --customize-hook='chroot "$1" useradd --create-home --shell /bin/bash builder' \
    --customize-hook='chmod 0700 "$1/home/builder"' \
    bookworm "$cache/making.tar" "$mirror"
  mv "$cache/making.tar" "$tarball"
fi
root=$work/root
rm -rf "$root" "$work/deb" "$work/deb-tree" "$work/deb-consumer" && mkdir -p "$root" "$work/deb"
tar -C "$root" -xf "$tarball"
grep -qx "$mirror" "$root/etc/apt/sources.list" ||
  { echo "FAILED: the root's apt sources are not the one-line sources.list"; exit 1; }
[ "$(stat -c %a "$root/home/builder")" = 700 ] || { echo "FAILED: the builder's home is not 0700"; exit 1; }
copy_source "$root/home/builder/zentak"
chroot "$root" chown -R builder:builder /home/builder/zentak

step "dpkg-buildpackage as builder, with no network, tests included"
# Stage 10 (native) and 50 (sanitizers) ran the whole suite on this code; here
# run the tests whose outcome the root itself decides: those that run a
# program only debian/control's build dependencies bring (LCDd and its
# client, pytest with pytest-asyncio, mosquitto with its clients,
# systemd-analyze, tmux, man and groff, rsvg-convert, i2c-tools), those that
# run differently for a normal user than for root (doctor on a bus it may
# not open, LCDd and mosquitto as the builder), and the package's symbols.
selected=('lcdd\.' python_under_emulator python_asyncio_under_emulator mqtt_panel_on_mosquitto
          '[a-z_]*unit_verifies' 'zentak\.monitor_in_tmux' live_view_in_a_terminal man_pages_
          'Snapshot\.' tool_output 'zentak\.Doctor\.' debian_symbols_file library_exports)
only="^($(IFS='|'; echo "${selected[*]}"))"
# Of the test folders' programs, only those the selected tests run are built
# (Snapshot.: the emulator's tests, zentak.Doctor.: the command's,
# tool_output: the tools on the recorder); the package's own programs all
# are. A test program left out would leave its tests unselected, not failed:
# below, each pattern must have selected a test that ran.
targets='zentak_emulator_tests zentak_cli_tests zentak_tune_rec zentak_lcd_rec'
# The environment is sbuild's: a clean one, with its PATH (sbin included).
# A mount namespace for /proc, /dev and /sys in the root, gone when it ends;
# a network namespace whose only interface is the loopback, which the tests
# serve LCDd on.
log=$work/dpkg-buildpackage.log
status=0
unshare --mount --net --propagation private -- bash -c '
  set -e
  root=$1 jobs=$2
  ip link set lo up
  echo "network interfaces: $(ip -o link show | cut -d: -f2 | tr -d " " | tr "\n" " ")"
  mount -t proc proc "$root/proc"
  mount --rbind /dev "$root/dev"
  mount -t sysfs sysfs "$root/sys"
  exec chroot "$root" runuser -u builder -- env -i HOME=/home/builder \
    PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
    LANG=C.UTF-8 DEB_BUILD_OPTIONS="parallel=$jobs" ZENTAK_CTEST_ONLY="$3" ZENTAK_CTEST_TARGETS="$4" \
    sh -c "cd /home/builder/zentak && dpkg-buildpackage -us -uc -b"
' _ "$root" "$jobs" "$only" "$targets" >"$log" 2>&1 || status=$?
grep -m1 '^network interfaces:' "$log"
[ $status = 0 ] || { tail -60 "$log"; echo "FAILED: dpkg-buildpackage in the fresh root (status $status)"; exit 1; }
tests=$(grep -E '^[0-9]+% tests passed' "$log" | tail -1)
[ -n "$tests" ] || { echo "FAILED: the package build ran no tests"; exit 1; }
for pattern in "${selected[@]}"; do
  grep -Eq "^ *[0-9]+/[0-9]+ Test +#[0-9]+: $pattern" "$log" ||
    { echo "FAILED: no test of the package build matches $pattern (is its program in \$targets?)"; exit 1; }
done
echo "ok: built as builder from a 0700 home with no network; its tests: $tests"
cp "$root"/home/builder/*.deb "$root"/home/builder/*.changes "$root"/home/builder/*.buildinfo "$work/deb/"
native=$work/deb
run_lintian "$native/zentak_${version}_$arch.changes"
debs=()
for package in libzentak1 libzentak-dev zentak-tools zentak-emu python3-zentak zentak-lcdproc \
    zentak-keyd zentak-mqtt; do
  debs+=("$native/${package}_${version}_$arch.deb")
  [ -f "${debs[-1]}" ] || { echo "FAILED: no ${debs[-1]}"; exit 1; }
done
field() { dpkg-deb -f "$native/$1_${version}_$arch.deb" "$2"; }
for pair in "libzentak1 libi2c0" "libzentak-dev libzentak1 (= ${version})" "libzentak-dev libi2c-dev" \
    "zentak-tools libzentak1" "zentak-emu umockdev" "python3-zentak python3" \
    "python3-zentak libzentak1" "zentak-lcdproc lcdproc" "zentak-keyd libevdev2" "zentak-keyd adduser" "zentak-mqtt libmosquitto1"; do
  package=${pair%% *} needed=${pair#* }
  depends_on "$(field "$package" Depends)" "$needed" ||
    { echo "FAILED: $package's Depends lacks $needed: $(field "$package" Depends)"; exit 1; }
done
echo "ok: each package declares what it needs"
dpkg-deb -I "$native/libzentak1_${version}_$arch.deb" symbols | grep >/dev/null '^ zentak_join@ZENTAK_1 ' ||
  { echo "FAILED: libzentak1 carries no symbols file"; exit 1; }
echo "ok: libzentak1 carries its symbols file (dpkg-gensymbols held the exports to it)"

step "pkg-config consumer on the unpacked packages"
for deb in "${debs[@]:0:2}"; do dpkg-deb -x "$deb" "$work/deb-tree"; done
deb_libdir=$(dirname "$(find "$work/deb-tree" -name libzentak.so.1)")
mkdir -p "$work/deb-consumer"
cp tests/install/consumer.cpp tests/install/Makefile "$work/deb-consumer/"
PKG_CONFIG_PATH=$deb_libdir/pkgconfig make -s -C "$work/deb-consumer" consumer_shared
LD_LIBRARY_PATH=$deb_libdir "$work/deb-consumer/consumer_shared" shared

step "the packages installed by apt into a fresh Debian root"
# Nothing is kept: the root only lives while the checks run in it. gcc and
# pkg-config come in to build a C program on libzentak-dev there.
names=()
for deb in "${debs[@]}"; do names+=("/tmp/$(basename "$deb")"); done
mmdebstrap --quiet --variant=apt --include=gcc,libc6-dev,pkg-config \
  --customize-hook="copy-in ${debs[*]} tests/install/in-root.sh /tmp" \
  --customize-hook="chroot \"\$1\" sh -c 'apt-get install -q -y --no-install-recommends \
    ${names[*]} >/tmp/apt.log 2>&1 || { cat /tmp/apt.log; exit 1; }'" \
  --customize-hook='chroot "$1" sh /tmp/in-root.sh' \
  bookworm /dev/null
echo "ok: the packages install and their programs run in a fresh root"
step "done"
