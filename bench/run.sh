#!/usr/bin/env bash
# Builds the bench preset (build-bench/) and prints the benchmark figures under a header that
# says what was measured, then the peak memory of the real program on a large generated data
# file. Extra arguments go to both benchmark binaries, e.g. --benchmark_filter=Invoice.
set -euo pipefail
cd "$(dirname "$0")/.."

cmake --preset bench >/dev/null
cmake --build --preset bench >/dev/null

build=build-bench
cache_value() { sed -n "s/^$1:[A-Z]*=//p" "$build/CMakeCache.txt"; }
compiler=$(cache_value CMAKE_CXX_COMPILER)
commit=$(git rev-parse --short HEAD 2>/dev/null || echo unknown)
if [ -n "$(git status --porcelain --untracked-files=no 2>/dev/null)" ]; then commit="$commit (with local changes)"; fi
cpu=$(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo 2>/dev/null | head -n 1)
memory=$(awk '/^MemTotal/ { printf "%.1f GiB", $2 / 1048576 }' /proc/meminfo 2>/dev/null || true)

echo "== Brindale benchmarks"
echo "commit:   $commit"
echo "compiler: $("$compiler" --version | head -n 1)"
flags=$(echo "$(cache_value CMAKE_CXX_FLAGS) $(cache_value CMAKE_CXX_FLAGS_RELEASE)" | xargs)
echo "flags:    $flags"
echo "machine:  $(uname -sm), ${cpu:-unknown CPU}, $(nproc) threads, ${memory:-unknown memory}"
echo "date:     $(date -u '+%Y-%m-%d %H:%M UTC')"
echo

# Only the figures; the library's own context block repeats the header.
run_bench() { "$@" 2>&1 | grep -v -E '^(Run on|CPU Caches|  L[123]|Load Average|[0-9-]{10}T)'; }

echo "== Directive compiler"
run_bench "$build/bench/bench_compile" "$@"
echo
# Above 32 MB glibc hands every large block back to the system and pays the page faults again on
# the next run; this shows the compiler's own cost with that taken out.
echo "== Directive compiler, the allocator keeping large blocks (MALLOC_MMAP_THRESHOLD_=4 GiB)"
MALLOC_MMAP_THRESHOLD_=4294967296 MALLOC_TRIM_THRESHOLD_=4294967296 \
  run_bench "$build/bench/bench_compile" --benchmark_filter=BySize "$@"
echo
echo "== Whole engine on the fake platform, and the data reader"
run_bench "$build/bench/bench_merge" "$@"
echo

echo "== Peak memory of build-bench/brindale (template, data file -> report)"
if [ ! -x /usr/bin/time ] || ! /usr/bin/time -v true >/dev/null 2>&1; then
  echo "skipped: /usr/bin/time -v is not available"
  exit 0
fi
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
printf '%10s %12s %12s %10s %14s\n' records "data MB" "report MB" seconds "peak RSS MB"
for records in 10000 100000 1000000; do
  "$build/bench/bench_merge" --write-inputs "$scratch" "$records"
  /usr/bin/time -v -o "$scratch/time.txt" \
    "$build/brindale" "$scratch/data.txt" "$scratch/template.rtf" "$scratch/report.rtf" - \
    </dev/null
  peak_kb=$(sed -n 's/^[[:space:]]*Maximum resident set size (kbytes): //p' "$scratch/time.txt")
  wall=$(sed -n 's/^[[:space:]]*Elapsed (wall clock) time (h:mm:ss or m:ss): //p' "$scratch/time.txt")
  awk -v r="$records" -v d="$(stat -c %s "$scratch/data.txt")" -v o="$(stat -c %s "$scratch/report.rtf")" \
      -v w="$wall" -v p="$peak_kb" 'BEGIN {
        n = split(w, part, ":"); s = 0; for (i = 1; i <= n; i++) s = s * 60 + part[i];
        printf "%10d %12.1f %12.1f %10.2f %14.1f\n", r, d / 1048576, o / 1048576, s, p / 1024 }'
  rm -f "$scratch/data.txt" "$scratch/report.rtf"
done
