#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The zentak developers
# SPDX-License-Identifier: GPL-2.0-or-later

# The package stages' dependency check (depends_on in
# scripts/lib/debian-packages.sh) on a Depends field as dpkg-gencontrol
# writes them: a package's whole name counts, a name that merely contains
# it does not.
# Usage: debian_depends_test.sh SOURCE_DIR
set -uo pipefail
. "$1/scripts/lib/debian-packages.sh"
depends='libc6 (>= 2.34), libi2c0 (>= 4.0), libpython3.11 (>= 3.11.1), python3-evdev,
 python3:any (<< 3.12) | python3-minimal, libzentak1 (= 1.0.3-1), lcdproc [amd64]'
failed=0
while read -r want needed; do
  depends_on "$depends" "$needed" && got=yes || got=no
  if [ "$got" = "$want" ]; then echo "ok: $needed: $got"; else
    echo "FAILED: $needed: expected $want, got $got"; failed=1; fi
done <<'CASES'
yes libi2c0
yes python3
yes python3-minimal
yes lcdproc
yes libc6 (>= 2.34)
yes libzentak1 (= 1.0.3-1)
no libzentak1 (= 1.0.3)
no libzentak1 (>= 1.0.3-1)
no python
no libpython3
no i2c0
no evdev
no libzentak
no adduser
CASES
# A field with none of them: empty, as dpkg-deb -f prints a missing one.
depends_on "" libc6 && { echo "FAILED: an empty Depends names libc6"; failed=1; }
exit $failed
