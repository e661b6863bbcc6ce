#!/usr/bin/env bash
# Runs node's test runner over every *.test.mjs file below the given folder;
# a folder without tests is not an error.
set -euo pipefail
dir=$1
mapfile -t files < <(find "$dir" -name '*.test.mjs' | sort)
if [ ${#files[@]} -eq 0 ]; then
  echo "no tests under $dir"
  exit 0
fi
# A test that hangs fails after its time limit instead of holding the run.
# Node 20 holds each test file as a whole to this limit, not each test in it,
# so it is sized for the longest file on an oversubscribed machine (four busy
# loops per core), where a file of page tests takes many minutes; each of
# their waits has its own limit.
exec node --test --test-concurrency="${TEST_CONCURRENCY:-4}" --test-timeout=1800000 "${files[@]}"
