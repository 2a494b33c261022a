#!/usr/bin/env bash
# Runs a test program on an emulated processor model (qemu user mode):
# on-older-processor.sh MODEL PROGRAM [ARGS...]. Exits 77 (skipped) when
# the emulator is missing.
set -euo pipefail
model=$1
shift
if ! command -v qemu-x86_64 >/dev/null; then
  echo "skipped: qemu-x86_64 is not installed (Debian package qemu-user, see scripts/install-deps.sh)"
  exit 77
fi
exec qemu-x86_64 -cpu "$model" "$@"
