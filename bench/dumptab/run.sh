#!/usr/bin/env bash
# Times `dumptab --batch` as a whole process against pgdbf, GDAL's
# `ogr2ogr -f CSV` and a plain `cp` of the same table, on 10,000 and
# 1,000,000 records, and prints the ratios and each program's peak memory
# (GNU time's maximum resident set size). Each program is timed twice: once
# replacing its output of the run before (as a rerun does), once writing a
# new file (the output removed before each run). ext4 flushes a file that is
# emptied and written again when it is closed, which slows every program in
# the first case; in the second, cp copies inside the kernel.
#
#   bench/dumptab/run.sh [BUILD_DIR]    (default: build; dumptab must be built)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
dumptab=$build/dumptab
[ -x "$dumptab" ] || { echo "no $dumptab: build the dumptab target first" >&2; exit 1; }
for tool in hyperfine pgdbf ogr2ogr time; do
  type -P "$tool" >/dev/null || { echo "missing $tool (scripts/install-deps.sh)" >&2; exit 1; }
done

work=$build/bench-dumptab
mkdir -p "$work"
cd "$work"

# The table: the shared generator's ASCII file loaded by LOADTAB when both are
# there, else one written directly by make_table.py.
make_table() {
  local count=$1 path=$2
  if [ -f "$root/bench/generator/generate.py" ] && [ -x "$build/loadtab" ]; then
    python3 "$root/bench/generator/generate.py" "$count" gen.txt gen.def
    "$build/loadtab" --batch --overwrite gen.def gen.txt "$path" 2>/dev/null
    rm -f gen.txt gen.def
  else
    python3 "$here/make_table.py" "$count" "$path"
  fi
}

peak_kb() {
  env time -v "$@" 2>&1 >/dev/null | awk -F': ' '/Maximum resident set size/ {print $2}'
}

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }

mean() {
  python3 -c "import json, sys; print({r['command']: r['mean'] for r in json.load(open(sys.argv[1]))['results']}[sys.argv[2]])" "$1" "$2"
}

# time_all COUNT LABEL [hyperfine options]: times the four programs, prints the ratios.
time_all() {
  local count=$1 label=$2 runs=10
  shift 2
  [ "$count" -ge 1000000 ] && runs=5
  local table=t$count.dbf json=times-$label-$count.json
  hyperfine --style none --warmup 1 --runs "$runs" --export-json "$json" "$@" \
    -n dumptab "$dumptab --batch --overwrite $table out$count.txt" \
    -n pgdbf "pgdbf $table > out$count.sql" \
    -n ogr2ogr "rm -f out$count.csv; ogr2ogr -f CSV out$count.csv $table" \
    -n cp "cp $table copy$count.dbf" >/dev/null 2>&1
  local d p o c
  d=$(mean "$json" dumptab); p=$(mean "$json" pgdbf); o=$(mean "$json" ogr2ogr); c=$(mean "$json" cp)
  printf '  %-9s dumptab %.3f s, pgdbf %.3f s, ogr2ogr %.3f s, cp %.3f s\n' "$label" "$d" "$p" "$o" "$c"
  echo "            pgdbf/dumptab $(ratio "$p" "$d") (target >= 3)," \
       "ogr2ogr/dumptab $(ratio "$o" "$d")," \
       "dumptab/cp $(ratio "$d" "$c") (target <= 2.5)"
}

for count in 10000 1000000; do
  table=t$count.dbf
  [ -f "$table" ] || make_table "$count" "$table"
  echo "== $count records, table $(stat -c %s "$table") bytes"
  cat "$table" >/dev/null
  time_all "$count" replacing
  time_all "$count" new --prepare "rm -f out$count.txt out$count.sql out$count.csv copy$count.dbf"
  rm -f "out$count.csv"
  echo "  peak memory (KB): dumptab $(peak_kb "$dumptab" --batch --overwrite "$table" "out$count.txt")," \
       "pgdbf $(peak_kb sh -c "pgdbf $table > out$count.sql")," \
       "ogr2ogr $(rm -f "out$count.csv"; peak_kb ogr2ogr -f CSV "out$count.csv" "$table")," \
       "cp $(peak_kb cp "$table" "copy$count.dbf")"
done
