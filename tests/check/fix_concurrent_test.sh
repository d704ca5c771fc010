#!/bin/sh
# Two brindale-check --fix runs on one OUT at once, again and again: OUT always holds one whole
# copy, each run either writes its copy and checks that copy, or is refused and says so.
# Usage: fix_concurrent_test.sh BRINDALE_CHECK WORK_DIR
set -u
check=$1
work=$2
rm -rf "$work" && mkdir -p "$work" && cd "$work" || exit 1
printf '#AAA#' > a.txt
printf '#BBB#' > b.txt
failures=0
round=0
while [ $round -lt 50 ]; do
  round=$((round + 1))
  "$check" a.txt --fix out.txt > a.out 2>&1 &
  "$check" b.txt --fix out.txt > b.out 2>&1 &
  wait
  for run in a b; do
    own=$(echo $run | tr ab AB)
    other=$(echo $run | tr ab BA)
    if grep -q "written; its check follows" $run.out; then
      grep -q "parameter $own$own$own " $run.out || { echo "round $round: $run checked another copy"; failures=$((failures + 1)); }
      grep -q "$other$other$other" $run.out && { echo "round $round: $run shows the other run's copy"; failures=$((failures + 1)); }
    elif ! grep -q "the repaired copy was not written: locked" $run.out; then
      echo "round $round: $run neither wrote nor was refused:"; cat $run.out
      failures=$((failures + 1))
    fi
  done
  copy=$(cat out.txt)
  [ "$copy" = "#AAA#" ] || [ "$copy" = "#BBB#" ] || { echo "round $round: out.txt holds '$copy'"; failures=$((failures + 1)); }
  leftovers=$(ls -A | grep -v -e '^a\.' -e '^b\.' -e '^out\.txt$')
  [ -z "$leftovers" ] || { echo "round $round: left behind: $leftovers"; failures=$((failures + 1)); }
done
[ $failures -eq 0 ] && echo "50 rounds, one whole copy each time"
exit $((failures != 0))
