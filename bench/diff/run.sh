#!/usr/bin/env bash
# Line diff: ours against the npm package diff on the same texts, in one run.
set -euo pipefail
cd "$(dirname "$0")/../.."
bash scripts/install-deps.sh
node bench/diff/bench.mjs "${ROUNDS:-15}"
