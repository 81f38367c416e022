#!/usr/bin/env bash
# Times `dumptab --batch` as a whole process against pgdbf, GDAL's
# `ogr2ogr -f CSV` and a plain `cp` of the same table, on 10,000 and
# 1,000,000 records, and prints the ratios and each program's peak memory
# (GNU time's maximum resident set size).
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

for count in 10000 1000000; do
  table=t$count.dbf
  [ -f "$table" ] || make_table "$count" "$table"
  size=$(stat -c %s "$table")
  echo "== $count records, table $size bytes"
  cat "$table" >/dev/null

  runs=10
  [ "$count" -ge 1000000 ] && runs=5
  hyperfine --style basic --warmup 1 --runs "$runs" --export-json "times$count.json" \
    -n dumptab "$dumptab --batch --overwrite $table out$count.txt" \
    -n pgdbf "pgdbf $table > out$count.sql" \
    -n ogr2ogr "rm -f out$count.csv; ogr2ogr -f CSV out$count.csv $table" \
    -n cp "cp $table copy$count.dbf" >/dev/null

  mean() { python3 -c "import json,sys; r={x['command']: x['mean'] for x in json.load(open('times$count.json'))['results']}; print(r['$1'])"; }
  t_dumptab=$(mean dumptab); t_pgdbf=$(mean pgdbf); t_ogr=$(mean ogr2ogr); t_cp=$(mean cp)
  printf '  %-8s %8.3f s\n' dumptab "$t_dumptab" pgdbf "$t_pgdbf" ogr2ogr "$t_ogr" cp "$t_cp"
  echo "  pgdbf / dumptab   $(ratio "$t_pgdbf" "$t_dumptab")  (target >= 3)"
  echo "  ogr2ogr / dumptab $(ratio "$t_ogr" "$t_dumptab")"
  echo "  dumptab / cp      $(ratio "$t_dumptab" "$t_cp")  (target <= 2.5)"

  rm -f "out$count.csv"
  echo "  peak memory (KB): dumptab $(peak_kb "$dumptab" --batch --overwrite "$table" "out$count.txt")," \
       "pgdbf $(peak_kb sh -c "pgdbf $table > out$count.sql")," \
       "ogr2ogr $(rm -f "out$count.csv"; peak_kb ogr2ogr -f CSV "out$count.csv" "$table")," \
       "cp $(peak_kb cp "$table" "copy$count.dbf")"
done
