#!/usr/bin/env bash
# The armhf cross build and its test suite under qemu-user.
exec bash scripts/cross-check.sh armhf
