#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The zentak developers
# SPDX-License-Identifier: GPL-2.0-or-later

# Two-core cost: 137 s (a whole run on a fresh clone, CI=true, two cores of a quiet machine).

# The Python package as pip users meet it, in a fresh Debian root with no
# network once its packages are in: a venv with `pip install
# --no-build-isolation` of the tree, `python3 -m build` (sdist and wheel),
# twine check, the wheel in a second venv, and the Python tests against each
# install under zentak_emu (tests/install/python-in-root.sh).
set -euo pipefail
work=$PWD/build/python-packages
rm -rf "$work" && mkdir -p "$work"
step() { echo "--- $* ($SECONDS s)"; }

step "zentak_emu for the tests in the root"
cmake -C scripts/lib/line-tables.cmake -S . -B "$work/emu" -DBUILD_TESTING=OFF -DZENTAK_BENCH=OFF -DZENTAK_PYTHON=OFF \
  -DZENTAK_LCDPROC=OFF -DZENTAK_KEYD=OFF -DZENTAK_COMMAND=OFF -DZENTAK_WERROR=ON >/dev/null
cmake --build "$work/emu" --target zentak_emu -j"$(nproc)" >/dev/null

step "the source tree as it is here (changes not yet committed included)"
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  git ls-files -z --cached --others --exclude-standard | tar -c --null -T - -f "$work/src.tar"
else
  tar -c --exclude=./build --exclude=./.git -f "$work/src.tar" .
fi

step "a fresh bookworm root with what the README's Python section asks for"
# The build needs: g++ cmake make libi2c-dev python3-dev python3-venv
# pybind11-dev, and python3-wheel-whl for the venv's backend; python3-build,
# python3-pybind11 and twine for the sdist and wheel. The tests: pytest,
# pytest-asyncio, and umockdev, with zentak_emu's libraries.
packages=g++,cmake,make,libi2c-dev,python3-dev,python3-venv,pybind11-dev,python3-wheel-whl
packages+=,python3-build,python3-setuptools,python3-wheel,python3-pybind11,twine
packages+=,python3-pytest,python3-pytest-asyncio,umockdev,libumockdev0,libglib2.0-0
mmdebstrap --quiet --variant=apt --include="$packages" \
  --customize-hook="copy-in $work/src.tar $work/emu/emulator/zentak_emu tests/install/python-in-root.sh /tmp" \
  --customize-hook='chroot "$1" sh -c "mkdir /tmp/src && tar -xf /tmp/src.tar -C /tmp/src"' \
  --customize-hook='chroot "$1" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root bash /tmp/python-in-root.sh' \
  bookworm /dev/null
echo "ok: pip, build and twine in a fresh root; the tests pass on the tree's and the wheel's install"
step "done"
