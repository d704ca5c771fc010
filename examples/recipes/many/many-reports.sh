#!/bin/sh
# Makes one report per data file with the same template, several runs at once.
# Usage: many-reports.sh TEMPLATE OUTDIR DATA...
# Each report is OUTDIR/<data file name without .txt>.<template's extension>. Runs share
# nothing, so they scale with the cores; JOBS sets how many run at once (default: all cores).
# BRINDALE names the program (default: brindale). The exit code is 0 when every report was
# written, else 1; each failed run is named with its exit code, and its partial report is
# removed when the run had created it (codes 5 to 9; codes 1 to 3 leave whatever file has the
# report's name alone, since it is not this run's).
set -u
if [ $# -lt 3 ]; then
  echo "usage: many-reports.sh TEMPLATE OUTDIR DATA..." >&2
  exit 64
fi
template=$1
outdir=$2
shift 2
mkdir -p "$outdir" || exit 1
jobs=${JOBS:-$(nproc 2>/dev/null || echo 2)}
ext=${template##*.}
export template outdir ext
export BRINDALE="${BRINDALE:-brindale}"
printf '%s\0' "$@" | xargs -0 -n 1 -P "$jobs" sh -c '
  name=$(basename "$1" .txt)
  "$BRINDALE" "$1" "$template" "$outdir/$name.$ext" - 2>/dev/null
  code=$?
  if [ $code -ne 0 ]; then
    case $code in [5-9]) rm -f "$outdir/$name.$ext" ;; esac
    echo "$1: exit code $code" >&2
    exit 1
  fi' sh
[ $? -eq 0 ] || exit 1
