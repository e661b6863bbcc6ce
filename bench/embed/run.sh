#!/usr/bin/env bash
set -euo pipefail
cd "$(dirname "$0")/../.."
cmake --build build --target bench_embed -j "$(nproc)" >/dev/null
build/bench/embed/bench_embed
