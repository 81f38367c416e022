#!/usr/bin/env bash
# Builds every libFuzzer target with clang and runs each one for a bounded
# time (FUZZ_SECONDS each, default 60) from its seed corpus
# fuzz/corpus/<target>/, which also holds the inputs of faults found before.
# New inputs go to <build>/corpus/<target>/, crash inputs to
# <build>/artifacts/; a crash fails the script.
#
# FUZZ_BUILD_DIR chooses the build tree (default build-fuzz); FUZZ_TARGETS
# (names separated by blanks) runs only those targets.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${FUZZ_SECONDS:-60}
build=${FUZZ_BUILD_DIR:-build-fuzz}

CXX=clang++ cmake -S . -B "$build" -G Ninja -DKVX_FUZZ=ON -DKVX_BUILD_TESTS=OFF \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --target fuzz_targets

targets=${FUZZ_TARGETS:-$(cat "$build/fuzz/targets.txt")}
mkdir -p "$build/artifacts"
for target in $targets; do
  seeds=fuzz/corpus/$target
  corpus=$build/corpus/$target
  mkdir -p "$corpus"
  [ -d "$seeds" ] || seeds=$corpus
  echo "== fuzz $target for ${seconds}s"
  "$build/fuzz/$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$build/artifacts/$target-" "$corpus" "$seeds"
done
