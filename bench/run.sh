#!/usr/bin/env bash
# Builds a Release Brindale (preset "bench", build-bench/), generates the workloads W1 to W12 and
# the hostile shapes H1 to H11 at two sizes ten times apart from a fixed seed into
# build-bench/workloads/ (never committed), runs Brindale, the floor (the same report bytes
# written from memory, one write call per record), the ctemplate peer and the Jinja2 peer on
# each, checks that every report has the expected text and prints one table; then the memory
# rows M1 to M5 (peak against the budget) and brindale-check's shapes K1 to K12.
#
#   bench/run.sh                 all three tables and the CSV row (about ten minutes)
#   bench/run.sh W1 H4 M1 K2     only these rows
#   bench/run.sh --stress        Brindale alone on marker groups, a long line, a large template
#   bench/run.sh --micro [ARGS]  the Google Benchmark binaries (needs libbenchmark-dev)
#   bench/run.sh --count [ROWS]  instructions (callgrind) of the H and K rows: figures that the
#                                machine's load does not move, BENCH_COUNT_CAP (300) s a run
#
# BENCH_RUNS (default 3) runs per figure, the median is shown; BENCH_TIMEOUT (default 60) seconds
# per run of the W rows, BENCH_CAP (default 20) of the H, M and K rows, before a tool is stopped
# and shown as "over N s"; BENCH_MEM_MB (default 4096) caps every run's address space. Peaks are
# the largest resident set of all runs (/usr/bin/time). The floor's seconds are those of its write
# calls alone.
set -uo pipefail
cd "$(dirname "$0")/.."

runs=${BENCH_RUNS:-3}
limit=${BENCH_TIMEOUT:-60}
cap=${BENCH_CAP:-20}
mem_mb=${BENCH_MEM_MB:-4096}
build=build-bench
python=/usr/bin/python3  # Debian's, where python3-jinja2 installs

# The peers come from Debian; install them when missing and we may, else skip them and say so.
install_missing() {
  local need=()
  [ -f /usr/include/ctemplate/template.h ] || need+=(libctemplate-dev)
  "$python" -c 'import jinja2' 2>/dev/null || need+=(python3-jinja2)
  [ -x /usr/bin/time ] || need+=(time)
  [ ${#need[@]} -eq 0 ] && return
  if [ "$(id -u)" = 0 ] && command -v apt-get >/dev/null 2>&1; then
    echo "Installing: ${need[*]}" >&2
    DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${need[@]}" \
      >/dev/null 2>&1 || { apt-get update -q >/dev/null 2>&1 &&
      DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${need[@]}" \
        >/dev/null 2>&1; } || echo "could not install: ${need[*]}" >&2
  else
    echo "not installed (needs root and apt-get): ${need[*]}" >&2
  fi
}

mode=table
case "${1:-}" in
  --stress) mode=stress; shift ;;
  --micro) mode=micro; shift ;;
  --count) mode=count; shift ;;
esac

install_missing
cmake --preset bench >/dev/null || exit 1
# Only what the table runs, unless the micro-benchmarks are asked for.
targets=()
if [ "$mode" != micro ]; then
  targets=(--target brindale brindale-check workloads)
  cmake --build --preset bench --target help 2>/dev/null | grep -q '^peer_ctemplate' && targets+=(peer_ctemplate)
fi
cmake --build --preset bench "${targets[@]}" >/dev/null || { cmake --build --preset bench "${targets[@]}"; exit 1; }

if [ "$mode" = micro ]; then
  for b in bench_compile bench_merge; do
    if [ -x "$build/bench/$b" ]; then "$build/bench/$b" "$@"; else echo "skipped $b: no libbenchmark-dev"; fi
  done
  exit 0
fi

cache_value() { sed -n "s/^$1:[A-Z]*=//p" "$build/CMakeCache.txt"; }
commit=$(git rev-parse --short HEAD 2>/dev/null || echo unknown)
if [ -n "$(git status --porcelain --untracked-files=no 2>/dev/null)" ]; then commit="$commit (with local changes)"; fi
cpu=$(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo 2>/dev/null | head -n 1)
echo "== Brindale workloads ($mode)"
echo "commit:   $commit"
echo "compiler: $("$(cache_value CMAKE_CXX_COMPILER)" --version | head -n 1), $(cache_value CMAKE_BUILD_TYPE)"
echo "machine:  $(uname -sm), ${cpu:-unknown CPU}, $(nproc) threads"
echo "date:     $(date -u '+%Y-%m-%d %H:%M UTC'), median of $runs runs, timeout ${limit} s (W), ${cap} s (H, M, K), ${mem_mb} MB"
echo "load:     $(cut -d ' ' -f 1-3 /proc/loadavg) (1, 5, 15 min)"

tools=(brindale floor)
skipped=()
if [ -x "$build/bench/peer_ctemplate" ]; then tools+=(ctemplate); else skipped+=("ctemplate (libctemplate-dev missing)"); fi
if "$python" -c 'import jinja2' 2>/dev/null; then tools+=(jinja2); else skipped+=("jinja2 ($python without jinja2)"); fi
[ "$mode" = stress ] && tools=(brindale)
[ ${#skipped[@]} -gt 0 ] && echo "skipped:  ${skipped[*]}"
echo

# The seconds a run of this row may take.
limit_of() { case "$1" in W*) echo "$limit" ;; *) echo "$cap" ;; esac; }
shown_secs() {  # secs status limit
  case "$2" in timeout) echo "over $3 s" ;; exit*) echo "-" ;; *) echo "$1" ;; esac
}

# One run of tool on the workload in $dir: sets secs, peak_kb and status.
run_tool() {
  local tool=$1 dir=$2 out=$dir/out-$1.rtf start end rc want=$dir/expected.rtf
  local cmd
  case "$tool" in
    brindale) cmd=("$build/brindale" "$dir/data.txt" "$dir/template.rtf" "$out" -) ;;
    floor) cmd=("$build/bench/workloads" floor "$dir" "$out") ;;
    ctemplate) cmd=("$build/bench/peer_ctemplate" "$dir/template.ctpl" "$dir/data.txt" "$out") ;;
    jinja2) cmd=("$python" bench/peer_jinja.py "$dir/template.jinja" "$dir/data.txt" "$out") ;;
  esac
  # The peers have no RTF escaping: where the values hold RTF's special bytes, theirs stay raw.
  case "$tool" in ctemplate | jinja2) [ -f "$dir/expected-peer.rtf" ] && want=$dir/expected-peer.rtf ;; esac
  rm -f "$out"
  start=$EPOCHREALTIME
  (ulimit -v $((mem_mb * 1024)); exec timeout "$row_limit" /usr/bin/time -f %M -o "$dir/rss" "${cmd[@]}") \
    >"$dir/stdout" 2>"$dir/stderr" </dev/null
  rc=$?
  end=$EPOCHREALTIME
  peak_kb=$(tail -n 1 "$dir/rss" 2>/dev/null | grep -E '^[0-9]+$' || echo 0)
  if [ $rc -eq 124 ]; then status=timeout; secs=$row_limit; return; fi
  if [ $rc -ne 0 ]; then status="exit $rc"; secs=0; return; fi
  if [ "$tool" = floor ]; then secs=$(head -n 1 "$dir/stdout"); else secs=$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.6f", b - a }'); fi
  if cmp -s "$out" "$want"; then status=same; else status=DIFFERS; fi
  rm -f "$out"
}

median() { tr ' ' '\n' | grep . | sort -g | awk '{ v[NR] = $1 } END { print (NR ? v[int((NR + 1) / 2)] : 0) }'; }

declare -A result_secs result_status
run_workload() {
  local work=$1 size=$2 dir=$build/workloads/$1-$2 tool times peak status_all
  row_limit=$(limit_of "$work")
  rm -rf "$dir"
  mkdir -p "$dir"
  if ! "$build/bench/workloads" gen "$work" "$size" "$dir"; then echo "$work $size: generation failed"; return; fi
  # The inputs just written are still being written out; the first tool would pay for that.
  sync
  for tool in "${tools[@]}"; do
    # W10 and W11 have no peer templates: their sections have no match in the peers' syntax.
    case "$tool" in
      ctemplate) [ -f "$dir/template.ctpl" ] || continue ;;
      jinja2) [ -f "$dir/template.jinja" ] || continue ;;
    esac
    times=""
    peak=0
    status_all=same
    for ((r = 1; r <= runs; r++)); do
      run_tool "$tool" "$dir"
      [ "$peak_kb" -gt "$peak" ] && peak=$peak_kb
      times="$times $secs"
      [ "$status" != same ] && status_all=$status
      [ "$status" = timeout ] && break
    done
    local med
    med=$(echo "$times" | median)
    result_secs[$work,$size,$tool]=$med
    result_status[$work,$size,$tool]=$status_all
    local shown
    shown=$(shown_secs "$med" "$status_all" "$row_limit")
    awk -v w="$work" -v s="$size" -v t="$tool" -v m="$shown" -v b="$(stat -c %s "$dir/expected.rtf")" \
        -v p="$peak" -v c="$status_all" 'BEGIN {
      mb = b / 1048576; rate = (m + 0 > 0 && m !~ /over/) ? sprintf("%.1f", mb / m) : "-";
      pk = p > 0 ? sprintf("%.1f", p / 1024) : "-";
      printf "%-5s %10d %-10s %10s %10.1f %9s %9s %8s\n", w, s, t, m, mb, rate, pk, c }'
  done
  [ -z "${BENCH_KEEP:-}" ] && rm -rf "$dir"
}

ratio() {  # a b -> a/b, or "-" when either is missing or timed out
  awk -v a="${1:-}" -v b="${2:-}" -v ta="${3:-}" -v tb="${4:-}" 'BEGIN {
    if (a == "" || b == "" || b + 0 == 0 || a + 0 == 0) { print "-"; exit }
    s = sprintf("%.2f", a / b); if (ta == "timeout") s = ">" s; else if (tb == "timeout") s = "<" s; print s }'
}
# Whether row $1 was asked for (every row when none was named).
wanted() { [ ${#picked[@]} -eq 0 ] || [[ " ${picked[*]} " == *" $1 "* ]]; }
picked=("$@")
# Each row's smallest and largest size, in the order the rows came: the growth tables.
declare -A small large
order=()
note_size() {
  if [ -z "${small[$1]:-}" ]; then small[$1]=$2; order+=("$1"); else large[$1]=$2; fi
}
# The time at the large size over the small one, for each tool given.
growth_lines() {
  local w tool line
  for w in "${order[@]}"; do
    [ -n "${large[$w]:-}" ] || continue
    line=$(printf '%-5s %10s' "$w" "${small[$w]}-${large[$w]}")
    for tool in "$@"; do
      line="$line $(printf '%12s' "$(ratio "${result_secs[$w,${large[$w]},$tool]:-}" "${result_secs[$w,${small[$w]},$tool]:-}" \
        "${result_status[$w,${large[$w]},$tool]:-}" "${result_status[$w,${small[$w]},$tool]:-}")")"
    done
    echo "$line"
  done
}

table_rows=("W1 100000" "W1 1000000" "W2 10000" "W2 100000" "W3 10000" "W3 100000"
  "W4 5000000" "W4 50000000" "W5 2000" "W5 20000" "W6 10000" "W6 100000"
  "W7 10000" "W7 100000" "W8 10000" "W8 100000" "W9 10000" "W9 100000"
  "W10 10000" "W10 100000" "W11 10000" "W11 100000" "W12 100000" "W12 1000000"
  "H1 1000" "H1 10000" "H2 1000" "H2 10000" "H3 1000" "H3 10000" "H4 10000" "H4 100000"
  "H5 1000" "H5 10000" "H6 1000" "H6 10000" "H7 10000" "H7 100000" "H8 100000" "H8 1000000"
  "H9 30000" "H9 300000" "H10 100000" "H10 1000000" "H11 1000" "H11 10000")

# Memory: Brindale's peak against the budget of twice the largest input and 48 bytes a marker.
# One run each; the row, its size and the template's markers.
memory_rows=("M1 100000 100000" "M1 1000000 1000000" "M2 100000 100000" "M2 1000000 1000000"
  "M3 200000000 1" "M4 100000000 1" "M5 1000000 1000000")

# brindale-check on its shapes: seconds (median), peak, what it printed and, for --fix, the
# repaired copy's size.
check_rows=("K1 10000" "K1 30000" "K1 100000" "K2 1000" "K2 10000" "K3 1000" "K3 10000"
  "K4 800" "K4 8000" "K5 10000000" "K5 100000000" "K6 20000000" "K6 200000000"
  "K7 10000000" "K7 100000000" "K8 100000" "K8 1000000" "K9 100000" "K9 1000000"
  "K10 100000" "K10 1000000" "K11 10000" "K11 100000" "K12 3000" "K12 30000")

# brindale-check's arguments for row $1 on the inputs in $2, into args.
check_args() {
  args=("$2/template.rtf")
  case "$1" in
    K6 | K8) args+=("$2/data.txt") ;;
    K7 | K10 | K12) args+=(--fix "$2/fixed.rtf") ;;
  esac
}

if [ "$mode" = count ]; then
  if ! command -v valgrind >/dev/null; then echo "skipped --count: no valgrind"; exit 0; fi
  count_cap=${BENCH_COUNT_CAP:-300}
  echo "Instructions (valgrind --tool=callgrind), one run each, ${count_cap} s a run"
  printf '%-5s %10s %16s\n' row size instructions
  for s in "${table_rows[@]}" "${check_rows[@]}"; do
    work=${s% *}; size=${s#* }
    case "$work" in H* | K*) ;; *) continue ;; esac
    wanted "$work" || continue
    dir=$build/workloads/$work-$size
    rm -rf "$dir"; mkdir -p "$dir"
    if ! "$build/bench/workloads" gen "$work" "$size" "$dir"; then echo "$work $size: generation failed"; continue; fi
    if [[ $work == K* ]]; then
      check_args "$work" "$dir"; cmd=("$build/brindale-check" "${args[@]}")
    else
      cmd=("$build/brindale" "$dir/data.txt" "$dir/template.rtf" "$dir/out.rtf" -)
    fi
    (ulimit -v $((2 * mem_mb * 1024))
     exec timeout "$count_cap" valgrind --tool=callgrind --callgrind-out-file=/dev/null "${cmd[@]}") \
      >/dev/null 2>"$dir/valgrind" </dev/null
    rc=$?
    count=$(sed -n 's/.*Collected : \([0-9]*\).*/\1/p' "$dir/valgrind" | tail -n 1)
    status=ok; shown=$count
    if [ $rc -eq 124 ]; then status=timeout; shown="over $count_cap s"; count=""; fi
    # brindale ends with 0, brindale-check with 0 to 2 (its findings); else (217: out of memory
    # under the cap) the count is of a run that stopped.
    if [ -z "$count" ] || { [ $rc -ne 124 ] && [ $rc -gt 2 ]; }; then
      status="exit $rc"; shown="exit $rc"; count=""
    fi
    result_secs[$work,$size,count]=$count; result_status[$work,$size,count]=$status
    note_size "$work" "$size"
    printf '%-5s %10d %16s\n' "$work" "$size" "$shown"
    [ -z "${BENCH_KEEP:-}" ] && rm -rf "$dir"
  done
  echo
  printf '%-5s %10s %12s   (instructions at the large size / the small one; 10x the work)\n' row sizes count
  growth_lines count
  exit 0
fi

if [ "$mode" = stress ]; then
  printf '%-5s %10s %-10s %10s %10s %9s %9s %8s\n' work size tool median_s report_MB MB/s peak_MB check
  for s in "S1 25000" "S1 200000" "S2 50000" "L 100000000" "L 300000000" "T 100000000" \
           "T 300000000" "G 5000000" "P 200000000"; do
    run_workload ${s% *} ${s#* }
  done
  exit 0
fi

# The workloads (W, with the peers where their syntax has a match) and the hostile shapes (H,
# Brindale and the floor): inputs a data file or a template can be written to hit.
sets=()
for s in "${table_rows[@]}"; do wanted "${s% *}" && sets+=("$s"); done
if [ ${#sets[@]} -gt 0 ]; then
  printf '%-5s %10s %-10s %10s %10s %9s %9s %8s\n' work size tool median_s report_MB MB/s peak_MB check
  for s in "${sets[@]}"; do
    run_workload ${s% *} ${s#* }
    note_size ${s% *} ${s#* }
  done

  # Ratios: Brindale's time over the floor's, each peer's time over Brindale's (how many times
  # faster Brindale is), and each tool's time at the large size over the small one (10 is linear).
  echo
  printf '%-5s %10s %10s %10s %10s\n' work size B/floor ctpl/B jinja2/B
  for s in "${sets[@]}"; do
    w=${s% *}; n=${s#* }
    b=${result_secs[$w,$n,brindale]:-}; bs=${result_status[$w,$n,brindale]:-}
    printf '%-5s %10d %10s %10s %10s\n' "$w" "$n" \
      "$(ratio "$b" "${result_secs[$w,$n,floor]:-}" "$bs" "${result_status[$w,$n,floor]:-}")" \
      "$(ratio "${result_secs[$w,$n,ctemplate]:-}" "$b" "${result_status[$w,$n,ctemplate]:-}" "$bs")" \
      "$(ratio "${result_secs[$w,$n,jinja2]:-}" "$b" "${result_status[$w,$n,jinja2]:-}" "$bs")"
  done
  echo
  printf '%-5s %10s %12s %12s %12s %12s   (time at the large size / the small one; 10x the work)\n' \
    work sizes brindale floor ctemplate jinja2
  growth_lines brindale floor ctemplate jinja2
fi

header=0
for s in "${memory_rows[@]}"; do
  read -r work size markers <<<"$s"
  wanted "$work" || continue
  if [ $header -eq 0 ]; then
    echo
    echo "Memory: peak against 2x the largest input + 48 B a marker (M1, M2 every parameter set / one set)"
    printf '%-5s %10s %10s %10s %10s %9s %10s %10s %7s %8s\n' row size markers seconds input_MB peak_MB budget_MB peak/input verdict check
    header=1
  fi
  dir=$build/workloads/$work-$size
  rm -rf "$dir"; mkdir -p "$dir"
  if ! "$build/bench/workloads" gen "$work" "$size" "$dir"; then echo "$work $size: generation failed"; continue; fi
  sync
  row_limit=$cap
  run_tool brindale "$dir"
  input=$(stat -c %s "$dir/template.rtf" "$dir/data.txt" | sort -n | tail -n 1)
  awk -v w="$work" -v n="$size" -v k="$markers" -v t="$(shown_secs "$secs" "$status" "$cap")" -v i="$input" \
      -v p="$peak_kb" -v c="$status" 'BEGIN {
    mb = 1048576; budget = 2 * i + 48 * k; peak = p * 1024;
    verdict = c == "same" ? (peak <= budget ? "PASS" : "OVER") : "-";
    printf "%-5s %10d %10d %10s %10.1f %9.1f %10.1f %10.2f %7s %8s\n", w, n, k, t, i / mb, peak / mb,
      budget / mb, peak / i, verdict, c }'
  [ -z "${BENCH_KEEP:-}" ] && rm -rf "$dir"
done

header=0
for s in "${check_rows[@]}"; do
  work=${s% *}; size=${s#* }
  wanted "$work" || continue
  if [ $header -eq 0 ]; then
    echo
    echo "brindale-check: K1 sections in a row, K2 nested, K3 overlapping, K4 nested RTF groups,"
    echo "K5 a directive every 28 bytes, K6 one data line of SIZE bytes, K7 --fix of split names,"
    echo "K8 SIZE records ahead of the text between 999 sections, K9 SIZE distinct names, K10 --fix"
    echo "of K9, K11 SIZE field directives of one field, K12 --fix of bands in a table's group"
    echo "after SIZE empty groups; budget: twice the largest input"
    printf '%-5s %10s %10s %10s %9s %10s %10s %7s %10s %10s %5s\n' row size median_s input_MB peak_MB budget_MB peak/input verdict output_MB fixed_MB exit
    header=1
  fi
  dir=$build/workloads/$work-$size
  rm -rf "$dir"; mkdir -p "$dir"
  if ! "$build/bench/workloads" gen "$work" "$size" "$dir"; then echo "$work $size: generation failed"; continue; fi
  sync
  check_args "$work" "$dir"
  times=""; peak=0; status=ok
  for ((r = 1; r <= runs; r++)); do
    rm -f "$dir/fixed.rtf"
    start=$EPOCHREALTIME
    # What it prints is counted, not kept: nested sections can make gigabytes of it.
    (ulimit -v $((mem_mb * 1024))
     timeout "$cap" /usr/bin/time -f %M -o "$dir/rss" "$build/brindale-check" "${args[@]}" </dev/null 2>&1 |
       wc -c >"$dir/printed"
     exit "${PIPESTATUS[0]}")
    rc=$?
    end=$EPOCHREALTIME
    kb=$(tail -n 1 "$dir/rss" 2>/dev/null | grep -E '^[0-9]+$' || echo 0)
    [ "$kb" -gt "$peak" ] && peak=$kb
    if [ $rc -eq 124 ]; then status=timeout; times=$cap; break; fi
    # 0 to 2 are its findings; anything else (217: out of memory under the cap) has no figure.
    if [ $rc -gt 2 ]; then status="exit $rc"; times=""; break; fi
    times="$times $(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.6f", b - a }')"
  done
  med=$(echo "$times" | median)
  result_secs[$work,$size,check]=$med; result_status[$work,$size,check]=$status
  note_size "$work" "$size"
  input=$(stat -c %s "$dir/template.rtf" "$dir/data.txt" | sort -n | tail -n 1)
  fixed=-; [ -f "$dir/fixed.rtf" ] && fixed=$(stat -c %s "$dir/fixed.rtf")
  awk -v w="$work" -v n="$size" -v t="$(shown_secs "$med" "$status" "$cap")" -v i="$input" -v p="$peak" \
      -v o="$(cat "$dir/printed" 2>/dev/null || echo 0)" -v f="$fixed" -v rc="$([ "$status" = timeout ] && echo - || echo "$rc")" 'BEGIN {
    mb = 1048576; fx = f == "-" ? "-" : sprintf("%.1f", f / mb);
    # A stopped run leaves no peak.
    pk = p > 0 ? sprintf("%.1f", p / 1024) : "-"; pr = p > 0 ? sprintf("%.2f", p * 1024 / i) : "-";
    vd = p > 0 ? (p * 1024 <= 2 * i ? "PASS" : "OVER") : "-";
    printf "%-5s %10d %10s %10.2f %9s %10.1f %10s %7s %10.1f %10s %5s\n", w, n, t, i / mb, pk, 2 * i / mb, pr, vd,
      o / mb, fx, rc }'
  [ -z "${BENCH_KEEP:-}" ] && rm -rf "$dir"
done
if [ $header -eq 1 ]; then
  echo
  printf '%-5s %10s %12s   (time at the large size / the small one; 10x the work)\n' row sizes check
  order_all=("${order[@]}"); order=()
  for w in "${order_all[@]}"; do [[ $w == K* ]] && order+=("$w"); done
  growth_lines check
fi

# CSV to data: brindale-data on 100 000 and 1 000 000 rows of 8 columns (UTF-8, a tenth of the
# cells quoted with a separator, a quote or a line break in them), with -o and to standard output
# (a file here), against the same conversion written with Python's csv module; medians of
# BENCH_RUNS runs. All outputs must be the same bytes. Runs with the table, or alone as
# `bench/run.sh CSV`.
if [ "$mode" = table ] && { [ $# -eq 0 ] || [[ " $* " == *" CSV "* ]]; }; then
  cmake --build --preset bench --target brindale-data >/dev/null || exit 1
  csv_dir=$build/workloads/csv
  mkdir -p "$csv_dir"
  csv_peer=$csv_dir/peer.py
  cat >"$csv_peer" <<'PY'
import csv, sys
# The same data file as brindale-data: one record line a row, line breaks as |EOL:, a prefix
# that no value of the line holds, Windows-1251, CR LF.
src, dst, section = sys.argv[1], sys.argv[2], sys.argv[3]
with open(src, newline='', encoding='utf-8') as f, open(dst, 'wb') as out:
    rows = csv.reader(f)
    names = next(rows)
    for row in rows:
        values = [v.replace('\r\n', '\n').replace('\r', '\n').replace('\n', '|EOL:') for v in row]
        zeros = 0
        while True:
            prefix = '|' + '0' * zeros + section + ':'
            if not any(prefix in v for v in values):
                break
            zeros += 1
        out.write((''.join(prefix + n + ':' + v for n, v in zip(names, values)) + '\r\n').encode('cp1251'))
PY
  csv_time() {  # OUT CMD...: "seconds peak_kb" of one run, its standard output in OUT (x: none)
    local out=$1; shift
    [ "$out" = x ] && out=/dev/null
    /usr/bin/time -f '%e %M' -o "$csv_dir/time.txt" "$@" >"$out" 2>"$csv_dir/err.txt" || {
      echo "failed: $* ($(head -c 300 "$csv_dir/err.txt"))" >&2; echo "- -"; return; }
    cat "$csv_dir/time.txt"
  }
  echo
  printf '%-34s %10s %10s %10s %10s %8s\n' "CSV to data (8 columns)" rows "data s" "data MB" "python s" "py/data"
  for n in 100000 1000000; do
    input=$csv_dir/rows-$n.csv
    [ -f "$input" ] || awk -v n="$n" 'BEGIN {
      srand(7); print "id,city,item,qty,price,sum,date,note"
      split("Москва Тверь Ярославль Казань Омск", city, " ")
      for (i = 1; i <= n; i++) {
        note = "ok"; r = rand()
        if (r < 0.04) note = "\"a, b\""; else if (r < 0.07) note = "\"say \"\"hi\"\"\""
        else if (r < 0.1) note = "\"line 1\nline 2\""; else if (r < 0.101) note = "\"x |1: y\""
        printf "%d,%s,Товар %d,%d,%d.%02d,\"%d,%02d\",%02d.%02d.2024,%s\n", i, city[i % 5 + 1],
          i % 977, i % 50 + 1, i % 9000, i % 100, i % 90000, i % 100, i % 28 + 1, i % 12 + 1, note
      } }' >"$input"
    mb=$(awk -v b="$(stat -c %s "$input")" 'BEGIN { printf "%.1f", b / 1e6 }')
    d_secs=(); s_secs=(); p_secs=(); peak_d=0; peak_s=0
    for ((k = 0; k < runs; k++)); do
      read -r secs kb < <(csv_time x "$build/brindale-data" -o "$csv_dir/data-$n.txt" "$input")
      [ "$secs" = - ] && break
      d_secs+=("$secs")
      [ "$kb" -gt "$peak_d" ] && peak_d=$kb
      read -r secs kb < <(csv_time "$csv_dir/stdout-$n.txt" "$build/brindale-data" "$input")
      [ "$secs" = - ] && break
      s_secs+=("$secs")
      [ "$kb" -gt "$peak_s" ] && peak_s=$kb
      read -r secs _ < <(csv_time x "$python" "$csv_peer" "$input" "$csv_dir/py-$n.txt" 1)
      [ "$secs" = - ] || p_secs+=("$secs")
    done
    median() { [ $# -eq 0 ] && return; printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
    best_d=$(median "${d_secs[@]}"); best_s=$(median "${s_secs[@]}"); best_p=$(median "${p_secs[@]}")
    cmp -s "$csv_dir/data-$n.txt" "$csv_dir/py-$n.txt" || echo "the two data files of $n rows differ" >&2
    cmp -s "$csv_dir/stdout-$n.txt" "$csv_dir/py-$n.txt" ||
      echo "the standard output of $n rows differs from Python's data file" >&2
    data_mb=$(awk -v b="$(stat -c %s "$csv_dir/data-$n.txt" 2>/dev/null || echo 0)" 'BEGIN { printf "%.1f", b / 1e6 }')
    printf '%-34s %10d %10s %10s %10s %8s   (input %s MB, brindale-data peak %d MB)\n' "  -o FILE" "$n" \
      "${best_d:--}" "$data_mb" "${best_p:--}" "$(ratio "$best_p" "$best_d")" "$mb" $((peak_d / 1024))
    printf '%-34s %10d %10s %10s %10s %8s   (input %s MB, brindale-data peak %d MB)\n' "  standard output" "$n" \
      "${best_s:--}" "$data_mb" "${best_p:--}" "$(ratio "$best_p" "$best_s")" "$mb" $((peak_s / 1024))
  done
fi
