#!/bin/bash
# Builds every libFuzzer target of tests/fuzz (clang, AddressSanitizer and UndefinedBehaviorSanitizer),
# runs the inputs kept from earlier crashes once, then fuzzes each target for a bounded time, at most
# FUZZ_JOBS targets side by side. Each target starts from its seed corpus (tests/fuzz/corpus/<name>) with
# its dictionary (tests/fuzz/dictionaries/<name>.dict) and its own libFuzzer flags (tests/fuzz/options/<name>,
# -max_len=65536 otherwise). Prints each target's executions, coverage and corpus; fails on any crash.
# FUZZ_TARGETS limits the run to some targets; FUZZ_CORPUS_DIR keeps the grown corpora there.
# With libxml2 built by scripts/build-instrumented-libxml2.sh, the targets link that one.
set -euo pipefail
cd "$(dirname "$0")/.."
SECONDS_EACH=${1:-60}
JOBS=${FUZZ_JOBS:-4}
# libxml2 built with the same instrumentation, where scripts/build-instrumented-libxml2.sh has built it.
libxml2=
[ -f build-fuzz/libxml2/lib/libxml2.a ] && libxml2=$PWD/build-fuzz/libxml2
cmake -S . -B build-fuzz -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DLESORA_FUZZ=ON -DLESORA_FUZZ_LIBXML2="$libxml2" >/dev/null
targets=${FUZZ_TARGETS:-$(cd tests/fuzz && ls fuzz_*.cpp | sed 's/\.cpp$//')}
# shellcheck disable=SC2086
ninja -C build-fuzz $targets
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fuzz() {
  local name=$1 binary=build-fuzz/tests/fuzz/$1 corpus=${FUZZ_CORPUS_DIR:-$work}/$1
  local options=(-max_len=65536)
  [ -f tests/fuzz/options/"$name" ] && read -r -a options <tests/fuzz/options/"$name"
  [ -f tests/fuzz/dictionaries/"$name".dict ] && options+=(-dict=tests/fuzz/dictionaries/"$name".dict)
  mkdir -p "$corpus" "$work/artifacts/$name"
  cp tests/fuzz/corpus/"$name"/* "$corpus"/ 2>/dev/null || true
  if compgen -G "tests/fuzz/regressions/$name/*" >/dev/null; then
    "$binary" "${options[@]}" tests/fuzz/regressions/"$name"/* >"$work/$name.regressions" 2>&1 ||
      { echo "$name: a kept crash input fails again"; tail -n 30 "$work/$name.regressions"; return 1; }
  fi
  local status=0
  "$binary" "${options[@]}" -max_total_time="$SECONDS_EACH" -print_final_stats=1 \
    -artifact_prefix="$work/artifacts/$name/" "$corpus" >"$work/$name.log" 2>&1 || status=$?
  local runs cov ft files bytes
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$work/$name.log" | tail -n 1)
  cov=$(grep -o 'cov: [0-9]*' "$work/$name.log" | tail -n 1 | cut -d' ' -f2)
  ft=$(grep -o 'ft: [0-9]*' "$work/$name.log" | tail -n 1 | cut -d' ' -f2)
  files=$(find "$corpus" -type f | wc -l)
  bytes=$(du -sb "$corpus" | cut -f1)
  echo "$name: ${runs:-0} executions in ${SECONDS_EACH} s, coverage ${cov:-0} edges (${ft:-0} features), corpus $files inputs ($bytes bytes)"
  if [ "$status" != 0 ]; then
    echo "$name: crashed; the input is in tests/fuzz/regressions/$name/ once kept:"
    grep -A 30 -m 1 'ERROR\|runtime error\|deadly signal' "$work/$name.log" || tail -n 30 "$work/$name.log"
    mkdir -p build-fuzz/crashes/"$name" && cp "$work/artifacts/$name"/* build-fuzz/crashes/"$name"/ 2>/dev/null || true
    return 1
  fi
}

failed=0
running=0
for name in $targets; do
  fuzz "$name" >"$work/$name.summary" 2>&1 &
  running=$((running + 1))
  if [ "$running" -ge "$JOBS" ]; then
    wait -n || failed=1
    running=$((running - 1))
  fi
done
while [ "$running" -gt 0 ]; do
  wait -n || failed=1
  running=$((running - 1))
done
for name in $targets; do cat "$work/$name.summary"; done
exit "$failed"
