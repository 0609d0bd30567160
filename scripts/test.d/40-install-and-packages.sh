#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The zentak developers
# SPDX-License-Identifier: GPL-2.0-or-later

# Installing and using zentak as a user does:
# - the man pages render with man and groff without a warning;
# - `cmake --install --prefix` into a tree, the tools run from it, and programs
#   on it build and run: with find_package (shared and static, and one on the
#   C++ interface), with pkg-config from a Makefile (shared and static), a C99
#   program built with gcc -pedantic on the installed header and run under the
#   installed zentak_emu, and the examples; the Python module imports from it;
# - dpkg-buildpackage builds the Debian packages (debian/) natively and for
#   arm64, lintian finds no error or warning in them, and the arm64 tool runs
#   under qemu-user; apt installs the split packages into a fresh Debian root,
#   pulling in what they declare, and the programs run there, on their own
#   and under zentak_emu, and a C program builds on libzentak-dev
#   (tests/install/in-root.sh); a pkg-config build on their unpacked tree.
set -euo pipefail
work=$PWD/build/install-check
rm -rf "$work" && mkdir -p "$work"
jobs=$(nproc)
step() { echo "--- $* ($SECONDS s)"; }

step "man pages"
for page in docs/*.[1-8]; do
  warnings=$( { MANWIDTH=80 man --warnings -l "$page" >/dev/null; groff -t -man -ww -z "$page"; } 2>&1)
  [ -z "$warnings" ] || { echo "FAILED: $page renders with warnings:"; echo "$warnings"; exit 1; }
  echo "ok: $page renders without warnings"
done

# LCDd's headers from the tarball the host build fetched, where it did, rather
# than fetching it again for each build here.
lcdproc_tarball=()
fetched=build/host/lcdproc/lcdproc-0.5.9/download/lcdproc_0.5.9.orig.tar.gz
[ -f "$fetched" ] && lcdproc_tarball=(-DZENTAK_LCDPROC_TARBALL="$PWD/$fetched")

step "build and install under a prefix"
cmake -S . -B "$work/build" -DBUILD_TESTING=OFF -DZENTAK_BENCH=OFF -DZENTAK_PYTHON=ON \
  -DZENTAK_WERROR=ON "${lcdproc_tarball[@]}" >/dev/null
cmake --build "$work/build" -j"$jobs" >/dev/null
prefix=$work/prefix
cmake --install "$work/build" --prefix "$prefix" >/dev/null
libdir=$(dirname "$(find "$prefix" -name libzentak.so.1)")
[ "$(readelf -d "$libdir/libzentak.so.1" | sed -n 's/.*SONAME.*\[\(.*\)\]/\1/p')" = libzentak.so.1 ] ||
  { echo "FAILED: libzentak.so.1 has no soname libzentak.so.1"; exit 1; }
# The tools find the library beside them, with no LD_LIBRARY_PATH.
status=0; out=$("$prefix/bin/zentak_lcd" 2>&1) || status=$?
[ "$status" = 1 ] && [[ $out == *"Usage: zentak_lcd"* ]] ||
  { echo "FAILED: installed zentak_lcd: status $status, output: $out"; exit 1; }
echo "ok: installed tools run from the prefix"
# zentak_keyd in sbin, its unit naming it there, its udev rule and its key map
# below the prefix; status 2 (no such bus) means the installed map was read.
out=$("$prefix/sbin/zentak_keyd" --version) && [[ $out == "zentak_keyd "* ]] ||
  { echo "FAILED: installed zentak_keyd --version: $out"; exit 1; }
unit=$prefix/lib/systemd/system/zentak-keyd.service
grep -Fqx "ExecStart=$prefix/sbin/zentak_keyd \$ZENTAK_KEYD_OPTIONS" "$unit" ||
  { echo "FAILED: $unit does not start $prefix/sbin/zentak_keyd"; exit 1; }
[ -f "$prefix/lib/udev/rules.d/60-zentak-keyd.rules" ] ||
  { echo "FAILED: no udev rule in $prefix/lib/udev/rules.d"; exit 1; }
status=0; out=$("$prefix/sbin/zentak_keyd" --keymap "$prefix/share/zentak/keymap.default" \
  -b "$work/no-such-bus" --dry-run 2>&1) || status=$?
[ "$status" = 2 ] || { echo "FAILED: zentak_keyd on the installed key map: status $status: $out"; exit 1; }
echo "ok: zentak_keyd, its unit, udev rule and key map installed under the prefix"
for page in "1 zentak_tune" "1 zentak_lcd" "1 zentak" "3 zentak" "8 zentak_keyd"; do
  MANWIDTH=80 man --warnings -M "$prefix/share/man" $page >/dev/null ||
    { echo "FAILED: man -M $prefix/share/man $page"; exit 1; }
done
echo "ok: man finds the installed pages by name"
# The zentak command runs from the prefix, and its completion is where
# bash-completion looks (the prefix's share/bash-completion/completions, or
# the folder bash-completion's pkg-config file names).
out=$("$prefix/bin/zentak" --version 2>&1) ||
  { echo "FAILED: installed zentak --version: $out"; exit 1; }
completion=$(find "$prefix" -path '*/bash-completion/completions/zentak')
[ -n "$completion" ] && bash -n "$completion" ||
  { echo "FAILED: no bash completion for zentak under $prefix"; exit 1; }
echo "ok: zentak runs from the prefix ($out), its completion at ${completion#"$prefix"/}"
driver=$(find "$prefix" -path '*/lcdproc/zentak.so')
[ -n "$driver" ] || { echo "FAILED: no lcdproc/zentak.so under $prefix"; exit 1; }
MANWIDTH=80 man --warnings -M "$prefix/share/man" 5 zentak-lcdproc >/dev/null ||
  { echo "FAILED: man -M $prefix/share/man 5 zentak-lcdproc"; exit 1; }
# LCDd loads the installed driver, which finds libzentak beside it; with no
# bus here its start fails with the driver's own message.
printf '[server]\nDriverPath=%s/\nDriver=zentak\nBind=127.0.0.1\nPort=0\nForeground=yes\nReportToSyslog=no\n[zentak]\nBus=%s/no-such-bus\n' \
  "$(dirname "$driver")" "$work" > "$work/LCDd.conf"
out=$(timeout 10 /usr/sbin/LCDd -f -c "$work/LCDd.conf" 2>&1) && status=0 || status=$?
[ "$status" != 0 ] && [[ $out == *"zentak: cannot open $work/no-such-bus"* ]] ||
  { echo "FAILED: LCDd with the installed driver: status $status, output: $out"; exit 1; }
echo "ok: LCDd loads the installed driver"

step "find_package consumer"
cmake -S tests/install -B "$work/cmake-consumer" -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
cmake --build "$work/cmake-consumer" -j"$jobs" >/dev/null
"$work/cmake-consumer/consumer_shared" shared
"$work/cmake-consumer/consumer_static" static
"$work/cmake-consumer/module_consumer"

step "the Python module imports from the prefix"
pydir=$prefix/lib/python3/dist-packages
# A clean environment and another folder: nothing but PYTHONPATH leads to it.
(cd / && env -i PATH=/usr/bin:/bin PYTHONPATH="$pydir" /usr/bin/python3 - "$pydir" "$libdir") <<'PY'
import errno, sys
import zentak
pydir, libdir = sys.argv[1], sys.argv[2]
assert zentak.__file__.startswith(pydir + "/zentak/"), zentak.__file__
assert zentak.__version__ == "1.0.0", zentak.__version__
with open("/proc/self/maps") as maps:
    mapped = [line.split()[-1] for line in maps if "libzentak.so" in line]
assert mapped and all(path.startswith(libdir + "/") for path in mapped), mapped
try:
    zentak.Module(0x3c)
    print("skip: an I2C bus device can be opened here; the BusError check needs none")
except zentak.BusError as e:
    assert e.errno in (errno.ENOENT, errno.EACCES) and "0x3c on /dev/i2c-" in e.strerror, e
print("ok: zentak imports from", zentak.__file__, "on", mapped[0])
PY

step "pkg-config consumer (Makefile)"
mkdir -p "$work/pc-consumer"
cp tests/install/consumer.cpp tests/install/Makefile "$work/pc-consumer/"
PKG_CONFIG_PATH=$libdir/pkgconfig make -s -C "$work/pc-consumer"
LD_LIBRARY_PATH=$libdir "$work/pc-consumer/consumer_shared" shared
"$work/pc-consumer/consumer_static" static

step "a C99 program on the installed tree, run on the emulated module"
mkdir -p "$work/c-consumer"
# shellcheck disable=SC2046  # pkg-config's flags are words
gcc -std=c99 -Wall -Wextra -pedantic -Werror $(PKG_CONFIG_PATH=$libdir/pkgconfig pkg-config --cflags zentak) \
  -o "$work/c-consumer/hello" examples/hello.c $(PKG_CONFIG_PATH=$libdir/pkgconfig pkg-config --libs zentak)
out=$(LD_LIBRARY_PATH=$libdir "$prefix/bin/zentak_emu" --firmware 2.10 --id 0x4207 --report /dev/null -- \
  "$work/c-consumer/hello" 0x3c "From C")
[ "$out" = "libzentak 1.0.0, module at 0x3c on /dev/i2c-1: firmware 2.10, device ID 0x4207" ] ||
  { echo "FAILED: the C program on the installed tree printed: $out"; exit 1; }
echo "ok: gcc -std=c99 -pedantic -Werror on the installed header; the program runs on zentak_emu"

step "examples on the installed tree"
cmake -S examples -B "$work/examples" -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
cmake --build "$work/examples" -j"$jobs" >/dev/null
status=0; "$work/examples/zentak_keys" >/dev/null 2>&1 || status=$?
[ "$status" = 1 ] || { echo "FAILED: zentak_keys without arguments: status $status"; exit 1; }
echo "ok: the examples build with find_package alone"

step "Debian packages, built with dpkg-buildpackage"
# dpkg-buildpackage writes its packages beside the source tree: it builds a
# copy of the tree as it is here (changes not yet committed included) under
# $work, so nothing lands beside the checkout.
copy_source() {  # copy_source DEST
  mkdir -p "$1"
  if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    git ls-files -z --cached --others --exclude-standard | tar -c --null -T - -f - | tar -x -C "$1"
  else
    tar -c --exclude=./build --exclude=./.git -f - . | tar -x -C "$1"
  fi
}
build_packages() {  # build_packages DIR [dpkg-buildpackage options]: in DIR/src
  local dir=$1 log=$1/dpkg-buildpackage.log; shift
  copy_source "$dir/src"
  (cd "$dir/src" && DEB_BUILD_OPTIONS="nocheck parallel=$jobs" ZENTAK_LCDPROC_TARBALL=$lcdproc_orig \
    dpkg-buildpackage -us -uc -b "$@" >"$log" 2>&1) ||
    { tail -40 "$log"; echo "FAILED: dpkg-buildpackage $*"; exit 1; }
}
# Warnings count: each one lintian may keep is overridden in debian/ with
# its reason, and shown here with it (O:). lintian's own --fail-on would count
# the overridden ones too once they are shown.
run_lintian() {  # run_lintian CHANGES
  local out
  echo "lintian $(basename "$1"):"
  out=$(lintian --display-info --show-overrides "$1" 2>&1 | grep -v '^running with root privileges') ||
    { echo "$out"; echo "FAILED: lintian could not check $1"; exit 1; }
  echo "$out"
  ! grep -q '^[EW]: ' <<<"$out" || { echo "FAILED: lintian finds errors or warnings in $1"; exit 1; }
  echo "ok: lintian finds no error or warning in $(basename "$1")"
}
# LCDd's headers from the tarball fetched before, as for the builds above.
lcdproc_orig=$(find "$work/build/lcdproc" -name lcdproc_0.5.9.orig.tar.gz -print -quit)
native=$work/deb
build_packages "$native" -Pnocheck
arch=$(dpkg --print-architecture)
run_lintian "$native/zentak_1.0.0-1_$arch.changes"
debs=()
for package in libzentak1 libzentak-dev zentak-tools zentak-emu python3-zentak zentak-lcdproc \
    zentak-keyd; do
  debs+=("$native/${package}_1.0.0-1_$arch.deb")
  [ -f "${debs[-1]}" ] || { echo "FAILED: no ${debs[-1]}"; exit 1; }
done
field() { dpkg-deb -f "$native/$1_1.0.0-1_$arch.deb" "$2"; }
for pair in "libzentak1 libi2c0" "libzentak-dev libzentak1 (= 1.0.0-1)" "libzentak-dev libi2c-dev" \
    "zentak-tools libzentak1" "zentak-emu umockdev" "python3-zentak python3" \
    "python3-zentak libzentak1" "zentak-lcdproc lcdproc" "zentak-keyd libevdev2" "zentak-keyd adduser"; do
  package=${pair%% *} needed=${pair#* }
  [[ $(field "$package" Depends) == *"$needed"* ]] ||
    { echo "FAILED: $package's Depends lacks $needed: $(field "$package" Depends)"; exit 1; }
done
echo "ok: each package declares what it needs"
dpkg-deb -I "$native/libzentak1_1.0.0-1_$arch.deb" symbols | grep >/dev/null '^ zentak_join@ZENTAK_1 ' ||
  { echo "FAILED: libzentak1 carries no symbols file"; exit 1; }
echo "ok: libzentak1 carries its symbols file (dpkg-gensymbols held the exports to it)"

step "the packages cross-built for arm64, run under qemu-user"
cross=$work/deb-arm64
build_packages "$cross" -a arm64 -Pcross,nocheck
run_lintian "$cross/zentak_1.0.0-1_arm64.changes"
for package in libzentak1 libzentak-dev zentak-tools zentak-lcdproc zentak-keyd; do
  dpkg-deb -x "$cross/${package}_1.0.0-1_arm64.deb" "$cross/tree"
done
for package in zentak-emu python3-zentak; do
  [ ! -e "$cross/${package}_1.0.0-1_arm64.deb" ] ||
    { echo "FAILED: the cross profile still builds $package"; exit 1; }
done
[ -e "$cross/tree/usr/lib/aarch64-linux-gnu/libzentak.so.1" ] ||
  { echo "FAILED: the arm64 library is not in the multiarch folder"; exit 1; }
[[ $(dpkg-deb -f "$cross/libzentak1_1.0.0-1_arm64.deb" Depends) == *libi2c0* ]] ||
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
