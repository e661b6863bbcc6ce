#!/usr/bin/env bash
# Device ledger drawing: 10,000 devices over 20 manufacturers and 200 models
# in headless Chromium, against a plain table of the same rows. Prints both
# medians and their ratio; asserts nothing.
set -euo pipefail
cd "$(dirname "$0")/../.."
node bench/devices/measure.mjs "${ROUNDS:-7}"
