#!/usr/bin/env bash
# Writes the benchmark data for COUNT rows:
#
#   bench/generator/generate.sh COUNT PATH
#
# A PATH ending in .dbf receives the table that `loadtab --batch` builds from
# the generated data (LOADTAB is found as $LOADTAB, $KVX_BUILD_DIR/loadtab or
# build/loadtab). Any other PATH receives the ASCII file itself, with its
# definition file (.def) and GDAL's column types (.csvt) beside it.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
[ $# -eq 2 ] || { echo "usage: $0 COUNT PATH" >&2; exit 2; }
count=$1 path=$2

case "$path" in
  *.dbf|*.DBF)
    loadtab=${LOADTAB:-${KVX_BUILD_DIR:-$root/build}/loadtab}
    [ -x "$loadtab" ] || { echo "no $loadtab: build the loadtab target first" >&2; exit 1; }
    work=$(mktemp -d)
    trap 'rm -rf "$work"' EXIT
    python3 "$here/generate.py" "$count" "$work/data.csv" "$work/data.def"
    "$loadtab" --batch --overwrite "$work/data.def" "$work/data.csv" "$path"
    ;;
  *)
    base=${path%.*}
    python3 "$here/generate.py" "$count" "$path" "$base.def" "$base.csvt"
    ;;
esac
