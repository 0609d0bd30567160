#!/usr/bin/env bash
# The arm64 cross build and its test suite under qemu-user.
exec bash scripts/cross-check.sh arm64
