#!/usr/bin/env bash
# The armhf cross build, its test suite under qemu-user and the kernel test in
# a virtual armhf machine.
exec bash scripts/cross-check.sh armhf
