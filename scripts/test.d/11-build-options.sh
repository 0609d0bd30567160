#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The zentak developers
# SPDX-License-Identifier: GPL-2.0-or-later

# Two-core cost: 40 s (a whole run on a fresh clone, CI=true, two cores of a quiet machine).

# Every build option off in turn, tests on: each such tree configures, and
# zentak-mqtt and the daemon layer it shares with zentak_keyd build with
# zentak_keyd left out. Stage 10 builds everything on; the other trees share its
# objects through the run's compiler cache (its flags: warnings as errors).
# The trees configure side by side, as many at a time as there are cores:
# a configure is one process that mostly waits on its compiler checks.
set -euo pipefail
work=build/options
rm -rf "$work" && mkdir -p "$work"
status=0
configure() {
  local name=$1; shift
  cmake -C scripts/lib/line-tables.cmake -S . -B "$work/$name" -DZENTAK_BENCH=OFF -DZENTAK_WERROR=ON "$@" > "$work/$name.log" 2>&1
}
names=() options=()
for option in ZENTAK_KEYD ZENTAK_COMMAND ZENTAK_EMULATOR ZENTAK_LCDPROC ZENTAK_PYTHON ZENTAK_MQTT \
    BUILD_TESTING; do
  names+=("${option,,}-off") options+=("-D$option=OFF")
done
names+=(keyd-off-mqtt-on) options+=("-DZENTAK_KEYD=OFF -DZENTAK_MQTT=ON")
jobs=$(nproc)
for i in "${!names[@]}"; do
  while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n || true; done
  # shellcheck disable=SC2086  # the options are words
  { configure "${names[$i]}" ${options[$i]} && echo 0 || echo 1; } > "$work/${names[$i]}.status" &
done
wait
for i in "${!names[@]}"; do
  if [ "$(cat "$work/${names[$i]}.status")" = 0 ]; then
    echo "ok: configures with ${options[$i]}"
  else
    status=1
    echo "FAILED: the build does not configure with ${options[$i]}:"
    tail -20 "$work/${names[$i]}.log"
  fi
done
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
