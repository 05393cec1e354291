#!/bin/bash
# Sets up, builds and runs the reader against the bundled stand-in service.
# Without a display it runs under a virtual X server and saves a screenshot of the window.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ "${SKIP_INSTALL:-0}" != 1 ]; then scripts/install-deps.sh; fi
export BUILD_DIR=${BUILD_DIR:-build}
scripts/build.sh
if [ "$(id -u)" = 0 ]; then export QTWEBENGINE_DISABLE_SANDBOX=1; fi
"$BUILD_DIR/lesora-standin" --port 8765 &
STANDIN=$!
trap 'kill $STANDIN 2>/dev/null || true' EXIT
sleep 0.5
if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  "$BUILD_DIR/lesora-reader"
else
  SHOT=${SCREENSHOT:-$(cd "$BUILD_DIR" && pwd)/reader-screenshot.png}
  # The keyring session hides the display from its own daemon: the reader gets it back through READER_DISPLAY.
  xvfb-run -a -s "-screen 0 1280x860x24" \
    sh -c 'READER_DISPLAY=$DISPLAY exec scripts/run-with-keyring.sh scripts/with-pulse-null.sh scripts/screenshot-run.sh "$0"' "$SHOT"
  echo "Screenshot of the reader's window: $SHOT"
fi
