#!/usr/bin/env bash
# Template editor highlight layer: its update after a one-line change in a
# 3,000-line template against a plain pre of the same lines, in headless
# Chromium. Prints both medians and their ratio; asserts nothing.
set -euo pipefail
cd "$(dirname "$0")/../.."
bash scripts/install-deps.sh
node bench/template-highlight/measure.mjs "${ROUNDS:-41}"
