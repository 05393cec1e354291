#!/bin/bash
# Runs the reader on the current (virtual) display for a while and saves a screenshot of the screen.
set -uo pipefail
SHOT=$1
cd "$(dirname "$0")/.."
build/lesora-reader &
READER=$!
sleep "${READER_SECONDS:-6}"
import -window root "$SHOT"
kill $READER 2>/dev/null
wait $READER 2>/dev/null
exit 0
