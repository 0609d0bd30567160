#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The zentak developers
# SPDX-License-Identifier: GPL-2.0-or-later

# Two-core cost: 123 s (a whole run on a fresh clone, CI=true, two cores of a quiet machine).

# The armhf cross build, its test suite under qemu-user and the kernel test in
# a virtual armhf machine.
exec bash scripts/cross-check.sh armhf
