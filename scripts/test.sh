#!/usr/bin/env bash
# Builds and runs the whole test suite: a release build, then the same tests
# under AddressSanitizer and UndefinedBehaviorSanitizer, then a bounded run of
# every fuzz target. Ends with one line that counts the tests of both builds.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh test

passed=0
failed=0
log=$(mktemp)
trap 'rm -f "$log"' EXIT
for preset in release asan; do
  echo "== $preset build"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset"
  echo "== $preset tests"
  status=0
  ctest --preset "$preset" 2>&1 | tee "$log" || status=$?
  if summary=$(grep -oE '[0-9]+ tests failed out of [0-9]+' "$log" | tail -n 1); then
    read -r bad _ _ _ _ total <<<"$summary"
    failed=$((failed + bad))
    passed=$((passed + total - bad))
  fi
  if [ "$status" -ne 0 ]; then
    echo "$passed passed, $failed failed"
    exit "$status"
  fi
done
scripts/fuzz.sh
echo "$passed passed, $failed failed"
