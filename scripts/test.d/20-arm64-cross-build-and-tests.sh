#!/usr/bin/env bash
# The arm64 cross build, its test suite under qemu-user and the kernel test in
# a virtual arm64 machine.
exec bash scripts/cross-check.sh arm64
