#!/usr/bin/env bash
# Stands in for the program as WebDriver's browser binary: runs the program
# named in HALVESTA_E2E_PROGRAM with WebDriver's arguments and writes its
# exit status to HALVESTA_E2E_EXIT_FILE, so tests can check how it ended;
# the program's error output goes to the same name with ".stderr" added.
set -u
"$HALVESTA_E2E_PROGRAM" "$@" 2>"$HALVESTA_E2E_EXIT_FILE.stderr" &
child=$!
trap 'kill -TERM "$child" 2>/dev/null' TERM INT HUP
while :; do
  wait "$child"
  status=$?
  kill -0 "$child" 2>/dev/null || break
done
printf '%s\n' "$status" >"$HALVESTA_E2E_EXIT_FILE.tmp" && mv "$HALVESTA_E2E_EXIT_FILE.tmp" "$HALVESTA_E2E_EXIT_FILE"
exit "$status"
