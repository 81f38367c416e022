#!/usr/bin/env bash
# Builds and runs the whole test suite: a release build, the same tests under
# AddressSanitizer and UndefinedBehaviorSanitizer, a bounded run of every
# fuzz target (scripts/fuzz.sh), and the Debian package built, installed in
# a scratch root, run, removed and checked by lintian (scripts/package.sh).
# The four stages run side by side, sharing the cores (nproc); each writes
# its log to build-logs/<stage>.log, which is printed when the stage fails. Ends with one line that counts the tests of
# both builds: "N passed, N failed".
#
# A skipped test fails the run: every tool a test needs is installed by
# scripts/install-deps.sh, and the permission tests run as the user "nobody"
# when the suite runs as root. KVX_ALLOWED_SKIPS (test names separated by
# blanks) lets named tests skip on a machine that cannot run them; the run
# names each one and its reason.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh test

# Nothing inherited may silence a check: python -O drops asserts, and a
# sanitizer told to go on or to exit with 0 would pass a broken build.
unset PYTHONOPTIMIZE
export ASAN_OPTIONS=halt_on_error=1:exitcode=23:detect_leaks=1:print_stacktrace=1:abort_on_error=0
export UBSAN_OPTIONS=halt_on_error=1:exitcode=23:print_stacktrace=1
export LSAN_OPTIONS=exitcode=23

allowed_skips=" ${KVX_ALLOWED_SKIPS:-} "
cores=$(nproc)
test_jobs=$(( cores / 2 > 0 ? cores / 2 : 1 ))
fuzz_jobs=$(( cores / 2 > 0 ? cores / 2 : 1 ))
logs=build-logs
rm -rf "$logs"
mkdir -p "$logs"

# build_and_test PRESET: configure, build and run the tests of one preset.
build_and_test() {
  cmake --preset "$1" &&
    cmake --build --preset "$1" &&
    ctest --preset "$1" -j "$test_jobs" --no-tests=error 2>&1 | tee "$logs/$1.ctest"
}

started=$SECONDS
declare -A stage_of=()
for preset in release asan; do
  build_and_test "$preset" >"$logs/$preset.log" 2>&1 &
  stage_of[$!]=$preset
done
FUZZ_JOBS=$fuzz_jobs scripts/fuzz.sh >"$logs/fuzz.log" 2>&1 &
stage_of[$!]=fuzz
scripts/package.sh check >"$logs/package.log" 2>&1 &
stage_of[$!]=package
echo "== release, asan, fuzz and package stages started ($cores cores; logs in $logs/)"

declare -A status_of=()
while [ "${#stage_of[@]}" -gt 0 ]; do
  status=0
  wait -n -p pid "${!stage_of[@]}" || status=$?
  stage=${stage_of[$pid]}
  unset "stage_of[$pid]"
  status_of[$stage]=$status
  if [ "$status" -eq 0 ]; then
    echo "== $stage: done after $((SECONDS - started)) s"
  else
    # Once its tests ran, a build stage's own output is the tests' (with
    # the output of each failed one); before that, the whole log.
    shown=$logs/$stage.log
    [ -s "$logs/$stage.ctest" ] && shown=$logs/$stage.ctest
    echo "== $stage: FAILED (status $status) after $((SECONDS - started)) s; $shown:"
    cat "$shown"
  fi
done

passed=0
failed=0
for preset in release asan; do
  [ -f "$logs/$preset.ctest" ] || { failed=$((failed + 1)); continue; }
  dir=build
  [ "$preset" = asan ] && dir=build-asan
  report=$(python3 scripts/ctest_report.py "$preset" "$logs/$preset.ctest" \
             "$dir/Testing/Temporary/LastTest.log")
  sed '$d' <<<"$report"
  read -r good bad skipped <<<"$(tail -n 1 <<<"$report")"
  passed=$((passed + good))
  failed=$((failed + bad))
  while read -r name; do
    [ -n "$name" ] || continue
    if [[ "$allowed_skips" == *" $name "* ]]; then
      echo "$preset: $name skipped, allowed by KVX_ALLOWED_SKIPS"
    else
      failed=$((failed + 1))
      status_of[$preset]=1
    fi
  done < <(sed -n 's/^[a-z]*: SKIPPED \([^:]*\):.*/\1/p' <<<"$report")
done
# Each crashed fuzz target counts as a failed test, and so does a stage that
# failed without a failed test to show for it, so that the closing line never
# reads "0 failed" for a failed run.
if [ "${status_of[fuzz]}" -ne 0 ]; then
  echo "== the fuzz stage failed: see above"
  crashes=$(grep -c '^FUZZ CRASH in ' "$logs/fuzz.log" || true)
  failed=$((failed + (crashes > 0 ? crashes : 1)))
fi
if [ "${status_of[package]}" -ne 0 ]; then
  echo "== the package stage failed: see above"
  failed=$((failed + 1))
fi
for stage in release asan fuzz package; do
  if [ "${status_of[$stage]}" -ne 0 ]; then
    [ "$failed" -gt 0 ] || failed=1
    echo "$passed passed, $failed failed"
    exit 1
  fi
done
echo "$passed passed, $failed failed"
