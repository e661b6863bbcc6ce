#!/usr/bin/env bash
# Starts the stand-in platform server on loopback with the demo seed, waits
# until it listens, opens the program against it, and stops the server when
# the window closes. The demo data starts from the seed each time, but a
# login stays valid across runs until its logout, as on the platform: the
# server keeps its sessions in a folder of this checkout that git ignores
# (HALVESTA_STANDIN_STATE names another, as the tests do).
set -euo pipefail
port=$1 program=$2
cd "$(dirname "$0")/.."
state=${HALVESTA_STANDIN_STATE:-tools/standin/.state}
exec {standin_out}< <(exec node tools/standin/server.mjs --port "$port" --seed tools/standin/seed.json --state-dir "$state")
standin=$!
trap 'kill "$standin" 2>/dev/null || true' EXIT
if ! read -r -t 10 -u "$standin_out" line || [[ $line != "listening on "* ]]; then
  echo "the stand-in server did not start on port $port" >&2
  exit 1
fi
echo "stand-in: $line (demo logins in README.md)"
"$program"
