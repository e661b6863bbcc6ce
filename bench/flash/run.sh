#!/usr/bin/env bash
# Flashing rate against the paced simulator; prints figures, asserts nothing.
set -euo pipefail
cd "$(dirname "$0")/../.."
cmake --build build --target bench_flash esp32s3-sim -j "$(nproc)" >/dev/null
build/bench/flash/bench_flash
