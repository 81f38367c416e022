#!/usr/bin/env bash
# Runs the table library's benchmarks one size per process, so that each
# process's peak memory (max_rss_kb, and /usr/bin/time's figure) belongs to
# that size alone: it must be the same for 10,000 and 1,000,000 records.
#
#   bench/tablelib/run.sh [BUILD_DIR]   (a build with -DKVX_BUILD_BENCH=ON;
#                                        default build-bench)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=$(cd "${1:-$root/build-bench}" && pwd)
bench=$build/bench/tablelib_bench
[ -x "$bench" ] || { echo "no $bench: build the tablelib_bench target first" >&2; exit 1; }

printf '%-18s %10s %12s %14s\n' case MB/s max_rss_kb time_max_rss_kb
for case in BM_Append/10000 BM_Append/1000000 BM_AppendBuilt/10000 BM_AppendBuilt/1000000 \
            BM_Read/10000 BM_Read/1000000 BM_ReadText/10000 \
            BM_ReadText/1000000 BM_ReadView/10000 BM_ReadView/1000000; do
  out=$(/usr/bin/time -f 'time_max_rss_kb=%M' "$bench" --benchmark_filter="^$case\$" --benchmark_min_time=2 \
        --benchmark_format=csv 2>&1)
  line=$(grep "^\"$case\"" <<<"$out")
  header=$(grep '^name,' <<<"$out")
  column() { awk -F, -v want="$1" -v h="$header" 'BEGIN{n=split(h,f,",")} {for(i=1;i<=n;i++) if(f[i]==want) print $i}' <<<"$line"; }
  rss=$(sed -n 's/^time_max_rss_kb=//p' <<<"$out")
  printf '%-18s %10.0f %12.0f %14s\n' "$case" "$(column '"MB/s"')" "$(column '"max_rss_kb"')" "$rss"
done
