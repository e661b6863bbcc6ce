#!/usr/bin/env bash
# Every test layer in turn; the first failing layer fails the run, but all
# layers run so one report shows everything.
set -uo pipefail
cd "$(dirname "$0")/.."
status=0
step() {
  echo "== $1"
  shift
  "$@" || { echo "== FAILED: $*"; status=1; }
}
step "host unit tests (ctest)" bash -c "cd build && ctest --output-on-failure -j $(nproc)"
step "front-end module tests" bash tests/run-node-tests.sh tests/web
step "page tests (headless chromium)" bash tests/run-node-tests.sh tests/pages
if [ -f tests/e2e/run.sh ]; then
  step "end-to-end tests (real program)" bash tests/e2e/run.sh
fi
exit $status
