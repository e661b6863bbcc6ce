#!/usr/bin/env bash
# Start-up benchmark: exec to the start page's load for the program (a build
# that reports the load and ends) against a bare WebKitGTK window loading the
# same front-end from files. Prints both medians and their ratio.
set -euo pipefail
cd "$(dirname "$0")/../.."
build=build-bench-startup
page=$(mktemp -d /tmp/halvesta-bench-page.XXXXXX)
log=$(mktemp /tmp/halvesta-bench-build.XXXXXX)
trap 'rm -rf "$page" "$log"' EXIT
{
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DHALVESTA_EDITION=vendor \
    -DCMAKE_CXX_FLAGS=-DHALVESTA_BENCH_LOAD_MARK=1 &&
  cmake --build "$build" -j "$(nproc)" --target halvesta-tools startup-floor
} >"$log" 2>&1 || { cat "$log" >&2; exit 1; }
cp -r src/. "$page/"
# The same placeholders the embedding fills in for this build.
grep -rlZ '@HALVESTA_' "$page" | xargs -0 -r sed -i \
  -e 's|@HALVESTA_EDITION@|vendor|g' -e 's|@HALVESTA_SERVER@|https://api.halvesta.example|g' \
  -e 's|@HALVESTA_AI_BASE@|https://api.deepseek.com|g'

bash tests/e2e/lib/headless-session.sh \
  node bench/startup/measure.mjs "$PWD/$build/halvesta-tools" "$PWD/$build/bench/startup/startup-floor" \
  "file://$page/index.html" "${ROUNDS:-8}"
