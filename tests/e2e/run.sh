#!/usr/bin/env bash
# End-to-end tests: builds the two automation builds (program and simulators),
# then runs every tests/e2e/*.test.mjs against the real program inside one
# headless session. Only what these tests run is built: the unit tests are
# built and run once, in the release build.
set -euo pipefail
cd "$(dirname "$0")/../.."
jobs=$(nproc)
# One stand-in port per checkout lets two checkouts run their end-to-end
# steps side by side; the builds compile it in as their server and, below
# /ai, as their chat service.
port=${HALVESTA_E2E_PORT:-47831}
targets=(halvesta-tools esp32s3-sim keyline-sim)
log=$(mktemp /tmp/halvesta-e2e-build.XXXXXX)
for edition in vendor all; do
  dir="build-e2e-$edition"
  {
    cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DHALVESTA_AUTOMATION=ON \
      -DHALVESTA_EDITION="$edition" -DHALVESTA_SERVER="http://127.0.0.1:$port" \
      -DHALVESTA_AI_BASE="http://127.0.0.1:$port/ai" &&
    cmake --build "$dir" -j "$jobs" --target "${targets[@]}"
  } >"$log" 2>&1 || { cat "$log" >&2; rm -f "$log"; exit 1; }
done
rm -f "$log"
shopt -s nullglob
tests=(tests/e2e/*.test.mjs)
[ ${#tests[@]} -gt 0 ] || { echo "no end-to-end tests"; exit 0; }
# A file that hangs is stopped after this limit, which node holds each file
# to as a whole: the longest waits out an upload's answer (90 s) and then a
# read's (30 s), twice, on a loaded machine.
exec bash tests/e2e/lib/headless-session.sh node --test --test-concurrency=1 --test-timeout=600000 "${tests[@]}"
