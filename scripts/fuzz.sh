#!/usr/bin/env bash
# Builds every libFuzzer target with clang and runs each one for a bounded
# time (FUZZ_SECONDS each, default 60) from its seed corpus
# fuzz/corpus/<target>/, which also holds the inputs of faults found before.
# The targets run side by side, FUZZ_JOBS at a time (default: the number of
# cores, at most one per target). New inputs go to <build>/corpus/<target>/,
# crash inputs to <build>/artifacts/, each target's output to
# <build>/logs/<target>.log. A crash prints "FUZZ CRASH" with the target and
# its input and ends the script with status 1.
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

read -r -a targets <<<"${FUZZ_TARGETS:-$(tr '\n' ' ' <"$build/fuzz/targets.txt")}"
jobs=${FUZZ_JOBS:-$(nproc)}
[ "$jobs" -gt "${#targets[@]}" ] && jobs=${#targets[@]}
[ "$jobs" -lt 1 ] && jobs=1
mkdir -p "$build/artifacts" "$build/logs"

# One target's run; libFuzzer's own codes for a crash (77 by default) and a
# hang are replaced by 1, which no caller mistakes for a skip.
fuzz_one() {
  local target=$1 seeds=fuzz/corpus/$1 corpus=$build/corpus/$1
  mkdir -p "$corpus"
  [ -d "$seeds" ] || seeds=$corpus
  "$build/fuzz/$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -error_exitcode=1 -timeout_exitcode=1 -print_final_stats=1 \
    -artifact_prefix="$build/artifacts/$target-" "$corpus" "$seeds" >"$build/logs/$target.log" 2>&1
}

echo "== fuzz ${targets[*]}: ${seconds}s each, $jobs at a time"
declare -A running=()
crashed=()
# Waits for the next run to end and reports it.
reap() {
  local pid status=0
  wait -n -p pid "${!running[@]}" || status=$?
  local target=${running[$pid]}
  unset "running[$pid]"
  if [ "$status" -eq 0 ]; then
    echo "fuzz $target: $(grep -oE 'stat::number_of_executed_units: [0-9]+' "$build/logs/$target.log" | grep -oE '[0-9]+$' || echo '?') runs, no crash"
  else
    crashed+=("$target")
    echo "FUZZ CRASH in $target (status $status); its output:"
    cat "$build/logs/$target.log"
    grep -oE "Test unit written to \S+" "$build/logs/$target.log" | sed "s|^|$target: |" || true
  fi
}
for target in "${targets[@]}"; do
  while [ "${#running[@]}" -ge "$jobs" ]; do
    reap
  done
  fuzz_one "$target" &
  running[$!]=$target
done
while [ "${#running[@]}" -gt 0 ]; do
  reap
done
if [ "${#crashed[@]}" -gt 0 ]; then
  echo "FUZZ CRASH: ${crashed[*]} (inputs in $build/artifacts/; replay one with $build/fuzz/<target> <input>)"
  exit 1
fi
echo "fuzz: no crash in ${#targets[@]} targets"
