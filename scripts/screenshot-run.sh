#!/bin/bash
# Runs the reader on the current (virtual) display, signs in with the stand-in's demo account by
# typing into the sign-in window as a person would, waits for the library window with its covers
# and saves a screenshot of the screen. A reader that is still signed in from an earlier run opens
# the library at once.
set -uo pipefail
SHOT=$1
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build}
# The keyring wrapper keeps the display from its daemon; the reader needs it.
if [ -n "${READER_DISPLAY:-}" ]; then export DISPLAY=$READER_DISPLAY; fi
"$BUILD_DIR/lesora-reader" &
READER=$!
trap 'kill $READER 2>/dev/null; wait $READER 2>/dev/null' EXIT

visible() { xdotool search --onlyvisible --name "$1" 2>/dev/null | head -1; }

LIBRARY=
for _ in $(seq 1 100); do
  LIBRARY=$(visible "Mitt bibliotek")
  [ -n "$LIBRARY" ] && break
  LOGIN=$(visible "Logg inn")
  if [ -n "$LOGIN" ]; then
    sleep 0.5
    xdotool windowfocus --sync "$LOGIN" 2>/dev/null
    # The e-mail field has the focus; Return moves on to the password, Return again signs in.
    xdotool type --delay 20 "demo@lesora.example"
    xdotool key Return
    xdotool type --delay 20 "demo"
    xdotool key Return
    for _ in $(seq 1 100); do
      LIBRARY=$(visible "Mitt bibliotek")
      [ -n "$LIBRARY" ] && break
      sleep 0.2
    done
    break
  fi
  sleep 0.2
done
if [ -z "$LIBRARY" ]; then
  echo "The library window did not appear." >&2
fi
# The first synchronisation and the covers.
sleep "${READER_SECONDS:-4}"
if [ -n "$LIBRARY" ]; then import -window "$LIBRARY" "$SHOT"; else import -window root "$SHOT"; fi
exit 0
