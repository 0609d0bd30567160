#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The zentak developers
# SPDX-License-Identifier: GPL-2.0-or-later

# Every build option off in turn, tests on: each such tree configures, and
# zentak-mqtt and the daemon layer it shares with zentak_keyd build with
# zentak_keyd left out. Stage 10 builds everything on; the other trees share its
# objects through the run's compiler cache.
set -euo pipefail
work=build/options
rm -rf "$work" && mkdir -p "$work"
status=0
configure() {
  local name=$1; shift
  if cmake -S . -B "$work/$name" -DZENTAK_BENCH=OFF "$@" > "$work/$name.log" 2>&1; then
    echo "ok: configures with $*"
  else
    status=1
    echo "FAILED: the build does not configure with $*:"
    tail -20 "$work/$name.log"
  fi
}
for option in ZENTAK_KEYD ZENTAK_COMMAND ZENTAK_EMULATOR ZENTAK_LCDPROC ZENTAK_PYTHON ZENTAK_MQTT \
    BUILD_TESTING; do
  configure "${option,,}-off" "-D$option=OFF"
done
configure keyd-off-mqtt-on -DZENTAK_KEYD=OFF -DZENTAK_MQTT=ON
if [ -f "$work/keyd-off-mqtt-on/CMakeCache.txt" ]; then
  if cmake --build "$work/keyd-off-mqtt-on" -j"$(nproc)" --target zentak-mqtt zentak_mqtt_tests \
       zentak_daemon_tests zentak_daemon_signal_tests \
       > "$work/keyd-off-mqtt-on-build.log" 2>&1; then
    echo "ok: zentak-mqtt and its tests build without zentak_keyd"
  else
    status=1
    echo "FAILED: zentak-mqtt does not build without zentak_keyd:"
    grep -E -A3 'error|Error' "$work/keyd-off-mqtt-on-build.log" | head -40
  fi
fi
exit $status
