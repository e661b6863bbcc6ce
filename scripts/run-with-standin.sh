#!/usr/bin/env bash
# Starts the stand-in platform server on loopback, opens the program against
# it, and stops the server when the window closes.
set -euo pipefail
port=$1 program=$2
cd "$(dirname "$0")/.."
node tools/standin/server.mjs --port "$port" &
standin=$!
trap 'kill "$standin" 2>/dev/null || true' EXIT
"$program"
