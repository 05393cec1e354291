#!/bin/bash
# Builds the libFuzzer targets with clang and AddressSanitizer and runs each for a bounded time.
set -euo pipefail
cd "$(dirname "$0")/.."
SECONDS_EACH=${1:-60}
cmake -S . -B build-fuzz -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DLESORA_FUZZ=ON >/dev/null
ninja -C build-fuzz $(cd tests/fuzz && ls *.cpp 2>/dev/null | sed 's/\.cpp$//')
for source in tests/fuzz/*.cpp; do
  [ -e "$source" ] || continue
  name=$(basename "$source" .cpp)
  corpus=$(mktemp -d)
  cp tests/fuzz/corpus/"$name"/* "$corpus"/ 2>/dev/null || true
  build-fuzz/tests/fuzz/"$name" -max_total_time="$SECONDS_EACH" -max_len=65536 "$corpus" 2>&1 | tail -n 3
  rm -rf "$corpus"
done
