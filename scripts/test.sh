#!/bin/bash
# Sets up, builds and runs every test: the real store in a temporary HOME, the real credential
# store in a private keyring session, real widgets offscreen.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ "${SKIP_INSTALL:-0}" != 1 ]; then scripts/install-deps.sh; fi
scripts/build.sh
export QT_QPA_PLATFORM=offscreen QTWEBENGINE_DISABLE_SANDBOX=1
export QTWEBENGINE_CHROMIUM_FLAGS="--disable-gpu --no-sandbox"
HOME=$(mktemp -d)
export HOME
trap 'rm -rf "$HOME"' EXIT
if [ "${FUZZ_SECONDS:-0}" != 0 ]; then scripts/fuzz.sh "$FUZZ_SECONDS"; fi
scripts/run-with-keyring.sh scripts/with-pulse-null.sh \
  ctest --test-dir build --output-on-failure -j"$(nproc)" ${CTEST_ARGS:-}
