#!/bin/sh
# SPDX-FileCopyrightText: 2026 The zentak developers
# SPDX-License-Identifier: GPL-2.0-or-later

# Runs inside a fresh Debian root into which apt has just installed the split
# zentak packages (libzentak1, libzentak-dev, zentak-tools, zentak-emu,
# python3-zentak, zentak-lcdproc, zentak-keyd, zentak-mqtt) and whatever their Depends
# brought: the programs must run from them as a user
# meets them, with no bus device in this root.
set -u
failed=0
# The version the programs must report: the installed library package's.
version=$(dpkg-query -W -f '${source:Upstream-Version}' libzentak1)
check() {  # check WHAT EXPECTED ACTUAL
  if [ "$2" = "$3" ]; then echo "ok: $1"; else
    echo "FAILED: $1"; echo "  expected: $2"; echo "  actual:   $3"; failed=1; fi
}
run() {  # run PROGRAM ARGS...: sets out, err, status
  status=0
  out=$("$@" 2>/tmp/err) || status=$?
  err=$(cat /tmp/err)
}

check "libi2c0 came in through the package's dependencies" "install ok installed" \
  "$(dpkg-query -W -f '${Status}' libi2c0 2>&1)"
check "zentak_lcd runs on the package's libzentak.so.1" \
  "$(readlink -f "$(dpkg -L libzentak1 | grep '/libzentak\.so\.1$')")" \
  "$(readlink -f "$(ldd /usr/bin/zentak_lcd | sed -n 's/^.*libzentak\.so\.1 => \([^ ]*\) .*$/\1/p')")"

run zentak_lcd
check "zentak_lcd without arguments: usage" "
Usage: zentak_lcd <i2caddress> <row> <column> <message>/1" "$out/$status"
run zentak --help
case $out/$status in
  "Usage: zentak "*/0) echo "ok: zentak --help" ;;
  *) echo "FAILED: zentak --help: status $status, output: $out"; failed=1 ;;
esac
# bash-completion loads a command's completion by its name from this folder.
if [ -s /usr/share/bash-completion/completions/zentak ]; then
  echo "ok: zentak's bash completion"
else
  echo "FAILED: no /usr/share/bash-completion/completions/zentak"; failed=1
fi
run zentak_tune 0x3c
check "zentak_tune with one argument: usage" "
Usage: zentak_tune <i2caddress> <count>
Count is the number of times the average and delta are shown
try 10 at first/1" "$out/$status"
run zentak_lcd 0x78 1 1 Hi
check "an address out of range: status 1" "Error: Chip address out of range (0x03-0x77)!/1" \
  "$err/$status"

if [ -e /dev/i2c-1 ] || [ -e /dev/i2c-0 ]; then
  echo "FAILED: this root has an I2C bus device; the missing-bus check needs none"; failed=1
else
  nobus="Error: cannot open the I2C bus /dev/i2c-1: No such file or directory; no I2C bus device (/dev/i2c-*): enable I2C on the board and load i2c-dev"
  run zentak_lcd 0x3c 1 1 Hi
  check "zentak_lcd without a bus: status 2" "/$nobus/2" "$out/$err/$status"
  run zentak_tune 0x3c 1
  check "zentak_tune without a bus: status 2" "/$nobus/2" "$out/$err/$status"
fi

# The emulator's package: the installed tool against the emulated module.
run zentak_emu --firmware 2.10 --keys 5,200 -- zentak_lcd 0x3c 2 3 Hello
check "zentak_emu runs zentak_lcd: its output and status" "
I2C address = 3c
Firmware Version 2.10

Keys in buffer 
 5 200/0" "$out/$status"
case $err in
  *"|                |
|  Hello         |"*) echo "ok: zentak_emu shows the message on the emulated display" ;;
  *) echo "FAILED: zentak_emu's report lacks the message:"; echo "$err"; failed=1 ;;
esac

# The C example of libzentak-dev, built as its reader would: gcc -std=c99
# with pkg-config's flags, then run on the emulated module.
example=/usr/share/doc/libzentak-dev/examples/hello.c
# shellcheck disable=SC2046  # pkg-config's flags are words
if gcc -std=c99 -Wall -Wextra -pedantic -Werror $(pkg-config --cflags zentak) -o /tmp/hello "$example" \
    $(pkg-config --libs zentak) 2>/tmp/gcc.log; then
  run zentak_emu -- /tmp/hello 0x3c "From C"
  case $out/$status in
    "libzentak $version, module at 0x3c on /dev/i2c-1: firmware "*/0)
      echo "ok: a C99 program built on libzentak-dev with pkg-config runs on zentak_emu" ;;
    *) echo "FAILED: the C program on libzentak-dev: status $status, output: $out"; failed=1 ;;
  esac
else
  echo "FAILED: gcc -std=c99 on $example:"; cat /tmp/gcc.log; failed=1
fi

# The Python module from python3-zentak, on the system's interpreter.
run python3 -c 'import zentak; print(zentak.__version__, zentak.__file__)'
check "python3 imports zentak from python3-zentak" \
  "$version /usr/lib/python3/dist-packages/zentak/__init__.py/0" "$out/$status"

# The LCDd driver where Debian's LCDd looks (its DriverPath), loaded by
# LCDd: with no bus here, the driver's own start-up names the missing device.
driver=$(ls /usr/lib/*/lcdproc/zentak.so 2>/dev/null)
grep -q "^DriverPath *= *$(dirname "$driver")/\$" /etc/LCDd.conf
check "zentak.so lies in the DriverPath of LCDd.conf" "0" "$?"
status=0
out=$(timeout 10 LCDd -f -s 0 -r 3 -p 0 -d zentak 2>&1) || status=$?
case $out in
  *"zentak: cannot open the I2C bus /dev/i2c-1"*) echo "ok: LCDd -d zentak loads the driver and runs its start-up" ;;
  *) echo "FAILED: LCDd -d zentak: status $status, output:"; echo "$out"; failed=1 ;;
esac

# The daemon's package: the program, its unit enabled as Debian enables units,
# the group its unit asks for.
run zentak_keyd --help
case $out/$status in
  *"Usage: zentak_keyd"*/0) echo "ok: zentak_keyd --help" ;;
  *) echo "FAILED: zentak_keyd --help: status $status, output: $out"; failed=1 ;;
esac
check "zentak-keyd.service is enabled" \
  "/lib/systemd/system/zentak-keyd.service" \
  "$(readlink /etc/systemd/system/multi-user.target.wants/zentak-keyd.service)"
check "the group i2c of the daemon's unit exists" "0" "$(getent group i2c >/dev/null; echo $?)"

# The bridge's package: the program, its template unit naming it, the
# examples of its configuration; no instance runs before one is configured.
run zentak-mqtt --help
case $out/$status in
  *"Usage: zentak-mqtt"*/0) echo "ok: zentak-mqtt --help" ;;
  *) echo "FAILED: zentak-mqtt --help: status $status, output: $out"; failed=1 ;;
esac
check "zentak-mqtt@.service starts the installed bridge" \
  "ExecStart=/usr/sbin/zentak-mqtt --config /etc/zentak/%i.conf" \
  "$(grep '^ExecStart=' /lib/systemd/system/zentak-mqtt@.service)"

for file in /usr/share/man/man1/zentak.1.gz /usr/share/man/man1/zentak_tune.1.gz \
    /usr/share/man/man1/zentak_lcd.1.gz /usr/share/man/man3/zentak.3.gz /usr/include/zentak/zentak.h \
    /usr/share/man/man1/zentak_emu.1.gz /usr/share/man/man5/zentak-lcdproc.5.gz \
    /usr/share/man/man8/zentak_keyd.8.gz /usr/include/zentak/zentak.hpp \
    /usr/share/man/man8/zentak-mqtt.8.gz /usr/share/zentak/mqtt.conf.example \
    /lib/systemd/system/zentak-lcdd@.service \
    /usr/share/doc/libzentak-dev/examples/CMakeLists.txt; do
  if [ -s "$file" ]; then echo "ok: $file"; else echo "FAILED: no $file"; failed=1; fi
done
exit $failed
