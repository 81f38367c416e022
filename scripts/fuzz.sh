#!/usr/bin/env bash
# Builds every libFuzzer target with clang in build-fuzz/ and runs each one
# for a bounded time (FUZZ_SECONDS, default 60) from its seed corpus
# fuzz/corpus/<target>/. New inputs go to build-fuzz/corpus/<target>/, crash
# inputs to build-fuzz/artifacts/; a crash fails the script.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${FUZZ_SECONDS:-60}
build=build-fuzz

CXX=clang++ cmake -S . -B "$build" -G Ninja -DKVX_FUZZ=ON -DKVX_BUILD_TESTS=OFF \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --target fuzz_targets

mkdir -p "$build/artifacts"
while read -r target; do
  [ -n "$target" ] || continue
  seeds=fuzz/corpus/$target
  corpus=$build/corpus/$target
  mkdir -p "$corpus"
  [ -d "$seeds" ] || seeds=$corpus
  echo "== fuzz $target for ${seconds}s"
  "$build/fuzz/$target" -max_total_time="$seconds" -timeout=10 -print_final_stats=1 \
    -artifact_prefix="$build/artifacts/$target-" "$corpus" "$seeds"
done <"$build/fuzz/targets.txt"
