#!/usr/bin/env bash
# Starts the stand-in platform server on loopback with the demo seed, waits
# until it listens, opens the program against it, and stops the server when
# the window closes.
set -euo pipefail
port=$1 program=$2
cd "$(dirname "$0")/.."
exec {standin_out}< <(exec node tools/standin/server.mjs --port "$port" --seed tools/standin/seed.json)
standin=$!
trap 'kill "$standin" 2>/dev/null || true' EXIT
if ! read -r -t 10 -u "$standin_out" line || [[ $line != "listening on "* ]]; then
  echo "the stand-in server did not start on port $port" >&2
  exit 1
fi
echo "stand-in: $line (demo logins in README.md)"
"$program"
