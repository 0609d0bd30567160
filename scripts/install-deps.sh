#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The zentak developers
# SPDX-License-Identifier: GPL-2.0-or-later

# Installs, from Debian's archive, every package that the build and the tests
# use: the lists in scripts/packages/ (one package a line, # for comments).
# Usage: scripts/install-deps.sh [list ...]   (default: every list)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
lists=("$@")
[ ${#lists[@]} -gt 0 ] || lists=($(cd "$here/packages" && ls *.txt | sed 's/\.txt$//'))

packages=()
for list in "${lists[@]}"; do
  while read -r name _; do
    case "$name" in ''|'#'*) continue ;; esac
    packages+=("$name")
  done < "$here/packages/$list.txt"
done

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
for arch in arm64 armhf; do
  if printf '%s\n' "${packages[@]}" | grep -q ":$arch\$" &&
     ! dpkg --print-foreign-architectures | grep -qx "$arch"; then
    $sudo dpkg --add-architecture "$arch"
  fi
done
$sudo apt-get update -q
$sudo apt-get install -y -q --no-install-recommends "${packages[@]}"
# npm, for the Node-RED test: Debian's package, unless the nodejs installed
# already brings one (a nodejs from elsewhere conflicts with Debian's npm).
if printf '%s\n' "${packages[@]}" | grep -qx nodejs && ! command -v npm >/dev/null; then
  $sudo apt-get install -y -q --no-install-recommends npm
fi
