#!/usr/bin/env bash
# Times `loadtab --batch` as a whole process against GDAL's `ogr2ogr` making
# a DBF from the same data and against a plain `cp` of the table LOADTAB
# wrote, on 10,000 and 1,000,000 rows, and prints the ratios and each
# program's peak memory. With --interactive it also times one import started
# with F2 in the editor under tmux (bench/loadtab/interactive.py).
#
#   bench/loadtab/run.sh [--interactive] [BUILD_DIR]   (default: build; loadtab must be built)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
interactive=no
if [ "${1:-}" = "--interactive" ]; then
  interactive=yes
  shift
fi
build=$(cd "${1:-$root/build}" && pwd)
loadtab=$build/loadtab
[ -x "$loadtab" ] || { echo "no $loadtab: build the loadtab target first" >&2; exit 1; }
for tool in hyperfine ogr2ogr /usr/bin/time python3; do
  command -v "$tool" >/dev/null || { echo "missing $tool (scripts/install-deps.sh)" >&2; exit 1; }
done

work=$build/bench-loadtab
mkdir -p "$work"
cd "$work"

peak_kb() {
  /usr/bin/time -v "$@" 2>&1 >/dev/null | awk -F': ' '/Maximum resident set size/ {print $2}'
}

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }

for count in 10000 1000000; do
  data=data$count.csv
  # ogr2ogr reads the same file without a header line: HEADERS=NO, and the
  # column types from data$count.csvt.
  [ -f "$data" ] || "$root/bench/generator/generate.sh" "$count" "$data"
  loadtab_run="$loadtab --batch --overwrite data$count.def $data out$count.dbf"
  ogr_run="ogr2ogr -f 'ESRI Shapefile' -overwrite -oo HEADERS=NO ogr$count.dbf $data"
  $loadtab_run 2>/dev/null
  echo "== $count rows: ASCII file $(stat -c %s "$data") bytes, table $(stat -c %s "out$count.dbf") bytes"
  cat "$data" "out$count.dbf" >/dev/null

  runs=10
  [ "$count" -ge 1000000 ] && runs=5
  hyperfine --style basic --warmup 1 --runs "$runs" --export-json "times$count.json" \
    -n loadtab "$loadtab_run" \
    -n ogr2ogr "$ogr_run" \
    -n cp "cp out$count.dbf copy$count.dbf" >/dev/null

  mean() { python3 -c "import json; r={x['command']: x['mean'] for x in json.load(open('times$count.json'))['results']}; print(r['$1'])"; }
  t_loadtab=$(mean loadtab); t_ogr=$(mean ogr2ogr); t_cp=$(mean cp)
  printf '  %-8s %8.3f s\n' loadtab "$t_loadtab" ogr2ogr "$t_ogr" cp "$t_cp"
  echo "  ogr2ogr / loadtab $(ratio "$t_ogr" "$t_loadtab")  (target >= 20)"
  echo "  loadtab / cp      $(ratio "$t_loadtab" "$t_cp")  (target <= 3)"
  echo "  peak memory (KB): loadtab $(peak_kb $loadtab_run)," \
       "ogr2ogr $(peak_kb sh -c "$ogr_run")," \
       "cp $(peak_kb cp "out$count.dbf" "copy$count.dbf")"
done

if [ "$interactive" = yes ]; then
  python3 "$here/interactive.py" "$loadtab" "$work/data1000000.def" "$work/data1000000.csv"
fi
