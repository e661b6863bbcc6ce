#!/usr/bin/env bash
# Runs every benchmark folder's run.sh; each prints its own figures.
set -euo pipefail
cd "$(dirname "$0")/.."
for script in bench/*/run.sh; do
  [ -f "$script" ] || continue
  echo "== $script"
  bash "$script"
done
