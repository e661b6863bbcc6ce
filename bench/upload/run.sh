#!/usr/bin/env bash
# Upload benchmark: a 64 MiB file through the firmware dialog of the real
# program (its automation build, driven through WebDriver) against the same
# upload from a bare WebKitGTK page (the floor: what the web view itself
# costs) and with curl, all to the stand-in. Prints the medians and the
# program's ratio to each.
set -euo pipefail
cd "$(dirname "$0")/../.."
export HALVESTA_E2E_PORT=${HALVESTA_E2E_PORT:-47831}
build=build-e2e-all
log=$(mktemp /tmp/halvesta-bench-build.XXXXXX)
trap 'rm -f "$log"' EXIT
{
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DHALVESTA_AUTOMATION=ON \
    -DHALVESTA_EDITION=all -DHALVESTA_SERVER="http://127.0.0.1:$HALVESTA_E2E_PORT" &&
  cmake --build "$build" -j "$(nproc)" --target halvesta-tools upload-floor
} >"$log" 2>&1 || { cat "$log" >&2; exit 1; }
bash tests/e2e/lib/headless-session.sh node bench/upload/measure.mjs "$PWD/$build/bench/upload/upload-floor" "${ROUNDS:-5}"
