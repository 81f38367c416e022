#!/usr/bin/env bash
# The cost of the field limit raised to its top: `dumptab --batch
# --max-fields 1024` on a table of 1,023 fields (4 bytes each), against the
# same record bytes in 24 fields (the default limit's most), on 1,000 and
# 10,000 records; prints the times and each run's peak memory (GNU time's
# maximum resident set size).
#
#   bench/dumptab/wide.sh [BUILD_DIR]    (default: build; dumptab must be built)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
dumptab=$build/dumptab
[ -x "$dumptab" ] || { echo "no $dumptab: build the dumptab target first" >&2; exit 1; }
for tool in hyperfine time; do
  type -P "$tool" >/dev/null || { echo "missing $tool (scripts/install-deps.sh)" >&2; exit 1; }
done

work=$build/bench-dumptab-wide
mkdir -p "$work"
cd "$work"

peak_kb() {
  env time -v "$@" 2>&1 >/dev/null | awk -F': ' '/Maximum resident set size/ {print $2}'
}

mean() {
  python3 -c "import json, sys; print(json.load(open(sys.argv[1]))['results'][0]['mean'])" "$1"
}

# 1,023 fields of 4 bytes and 24 fields of 4092 / 24 = 170.5: 23 of 170 and one of 182.
for count in 1000 10000; do
  wide=wide$count.dbf narrow=narrow$count.dbf
  [ -f "$wide" ] || python3 "$here/make_wide_table.py" 1023 4 "$count" "$wide"
  [ -f "$narrow" ] || python3 "$here/make_wide_table.py" 24 170 "$count" "$narrow"
  echo "== $count records: $(stat -c %s "$wide") bytes in 1,023 fields, $(stat -c %s "$narrow") in 24"
  for table in "$wide" "$narrow"; do
    run="$dumptab --batch --overwrite --max-fields 1024 $table out.txt"
    hyperfine --style none --warmup 1 --runs 10 --export-json times.json "$run" >/dev/null 2>&1
    printf '  %-16s %.3f s, peak %s KB, output %s bytes\n' "$table" "$(mean times.json)" \
      "$(peak_kb $run)" "$(stat -c %s out.txt)"
  done
done
