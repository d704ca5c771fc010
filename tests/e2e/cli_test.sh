#!/usr/bin/env bash
# End-to-end cases of the program that need links, file modes, another process holding a lock,
# a viewer that records how it was started, or a terminal to answer the step-through box.
#
#   cli_test.sh CASE PROGRAM LOCK_HOLDER PTY_RUN WORK_DIR
#
# Every case runs in WORK_DIR, which it empties first, and writes nowhere else.
set -u

case_name=$1
program=$2
lock_holder=$3
pty_run=$4
work=$5

rm -rf "$work"
mkdir -p "$work"
cd "$work" || exit 1

failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# The inputs of most cases: one parameter into a one-line template.
printf '|0:T:x' >data.txt
printf 'H#T#' >template.rtf
cp data.txt data.orig
cp template.rtf template.orig

# run EXPECTED_EXIT COMMAND...: runs it with standard error in stderr.txt.
run() {
  local expected=$1
  shift
  "$@" </dev/null >stdout.txt 2>stderr.txt
  local code=$?
  [ "$code" -eq "$expected" ] || fail "exit code $code, expected $expected; stderr: $(cat stderr.txt)"
}

same() { cmp -s "$1" "$2" || fail "$1 differs from $2"; }
has_bytes() { [ "$(cat "$1")" = "$2" ] || fail "$1 holds '$(cat "$1")', expected '$2'"; }
stderr_is() {
  local expected
  expected=$(printf '%s' "$1")
  [ "$(cat stderr.txt)" = "$expected" ] || fail "stderr is '$(cat stderr.txt)', expected '$1'"
}

report_failure_box="Brindale: Report file not open (old file is open?)

Data file's line: 0"

usage_box="Brindale: Run brindale:

brindale.exe  dat.txt  pic.rtf  rep.rtf  [pg.exe [/v]]

where :
  dat.txt	- data filename;
  pic.rtf	- template filename;
  rep.rtf	- report filename;
  pg.exe	- rtf/htm processing program (or '-');
  /v	- verbose mode for debugging."

# wait_for FILE: the viewer is not waited for, so its record appears some time after the exit.
wait_for() {
  local i
  for ((i = 0; i < 500; i++)); do
    [ -e "$1" ] && return 0
    sleep 0.02
  done
  fail "$1 did not appear"
  return 1
}

# A viewer that records its argument count, its arguments and its folder, one a line.
write_recording_viewer() {
  cat >"$1" <<'VIEWER'
#!/bin/sh
record=$(dirname "$0")/argv.txt
printf '%s\n' "$#" "$0" "$@" "$(pwd -P)" >"$record.part"
mv "$record.part" "$record"
VIEWER
  chmod 755 "$1"
}

case $case_name in
report_links_to_inputs)
  # The same file under another name must be refused before it is emptied.
  for input in data.txt template.rtf; do
    for kind in hard symbolic; do
      rm -f report.rtf
      if [ $kind = hard ]; then ln "$input" report.rtf; else ln -s "$input" report.rtf; fi
      run 3 "$program" data.txt template.rtf report.rtf -
      stderr_is "$report_failure_box"
      same data.txt data.orig
      same template.rtf template.orig
    done
  done
  ;;
read_only_inputs)
  chmod 444 data.txt template.rtf
  run 0 "$program" data.txt template.rtf report.rtf -
  has_bytes report.rtf Hx
  ;;
read_only_report)
  printf 'old report' >report.rtf
  chmod 444 report.rtf
  run 3 "$program" data.txt template.rtf report.rtf -
  stderr_is "$report_failure_box"
  has_bytes report.rtf 'old report'
  ;;
locked_template)
  run 2 "$lock_holder" write template.rtf "$program" data.txt template.rtf report.rtf -
  stderr_is "Brindale: Template file not open

Data file's line: 0"
  [ -e report.rtf ] && fail "report created"
  # Readers share: another program reading the template is no obstacle.
  run 0 "$lock_holder" read template.rtf "$program" data.txt template.rtf report.rtf -
  has_bytes report.rtf Hx
  ;;
locked_data)
  run 1 "$lock_holder" write data.txt "$program" data.txt template.rtf report.rtf -
  stderr_is "Brindale: Data file not open

Data file's line: 0"
  [ -e report.rtf ] && fail "report created"
  run 0 "$lock_holder" read data.txt "$program" data.txt template.rtf report.rtf -
  has_bytes report.rtf Hx
  ;;
locked_report)
  printf 'old report' >report.rtf
  for kind in read write; do
    run 3 "$lock_holder" $kind report.rtf "$program" data.txt template.rtf report.rtf -
    stderr_is "$report_failure_box"
    has_bytes report.rtf 'old report'
  done
  ;;
viewer_arguments)
  # A folder and a report name with spaces reach the viewer as one argument each.
  mkdir 'viewer folder'
  write_recording_viewer 'viewer folder/view'
  run 0 "$program" data.txt template.rtf 'my report.rtf' "$work/viewer folder/view"
  has_bytes 'my report.rtf' Hx
  [ -s stderr.txt ] && fail "stderr: $(cat stderr.txt)"
  if wait_for 'viewer folder/argv.txt'; then
    expected=$(printf '%s\n' 1 "$work/viewer folder/view" 'my report.rtf' "$(pwd -P)")
    [ "$(cat 'viewer folder/argv.txt')" = "$expected" ] ||
      fail "viewer got: $(cat 'viewer folder/argv.txt')"
  fi
  # A relative viewer path is taken in the current folder.
  write_recording_viewer ./rel-view
  run 0 "$program" data.txt template.rtf report.rtf ./rel-view
  if wait_for argv.txt; then
    expected=$(printf '%s\n' 1 ./rel-view report.rtf "$(pwd -P)")
    [ "$(cat argv.txt)" = "$expected" ] || fail "viewer got: $(cat argv.txt)"
  fi
  ;;
viewer_not_waited_for)
  # The viewer waits until this script lets it go. The program must end first, and a caller
  # reading its output through a pipe must get end-of-file although the viewer still runs.
  cat >blocking-view <<'VIEWER'
#!/bin/sh
cd "$(dirname "$0")" || exit 1
i=0
while [ ! -e release ] && [ $i -lt 1000 ]; do sleep 0.02; i=$((i + 1)); done
touch finished
VIEWER
  chmod 755 blocking-view
  output=$("$program" data.txt template.rtf report.rtf ./blocking-view 2>&1)
  code=$?
  [ "$code" -eq 0 ] || fail "exit code $code: $output"
  [ -e finished ] && fail "the viewer ended before the program"
  touch release
  wait_for finished
  ;;
viewer_start_errors)
  # The box names the path, the exit code is 100 plus the Windows start error.
  printf '#!/bin/sh\n' >plain
  chmod 644 plain
  printf '\001\002 not a program\n' >garbage
  chmod 755 garbage
  run 105 "$program" data.txt template.rtf report.rtf "$work/plain"
  stderr_is "Brindale: Error of program call:
$work/plain"
  run 111 "$program" data.txt template.rtf report.rtf "$work/garbage"
  has_bytes report.rtf Hx
  # A viewer that is no file falls back to the desktop's opener; only where that is missing too
  # can the run show its failure without starting a real viewer.
  if [ ! -e /usr/bin/xdg-open ]; then
    run 102 "$program" data.txt template.rtf report.rtf "$work/none/view"
    stderr_is "Brindale: Error of program call:
/usr/bin/xdg-open"
  fi
  ;;
too_few_arguments)
  for count in 0 1 2; do
    set -- data.txt template.rtf
    run 64 "$program" "${@:1:$count}"
    stderr_is "$usage_box"
  done
  [ -e report.rtf ] && fail "report created"
  ls | grep -qvE '^(data|template)\.(txt|rtf|orig)$|^std(out|err)\.txt$' && fail "files created: $(ls)"
  ;;
step_through_terminal)
  printf '|0:A:1\n|0:B:2\n|0:C:3\n|0:E:4' >data.txt
  printf '#A#,#B#,#C#,#E#' >template.rtf
  # Yes; an unknown answer asks again, then Yes; Cancel; line 4 is not shown.
  printf 'yes\nq\nY\nc\n' >answers
  run 0 "$pty_run" answers "$program" data.txt template.rtf report.rtf - /v
  has_bytes report.rtf '1,2,3,4'
  shown=$(grep -c 'Brindale: Data string N=' stdout.txt)
  [ "$shown" -eq 3 ] || fail "$shown boxes shown: $(cat stdout.txt)"
  prompts=$(grep -o '\[Y\]es, \[N\]o, \[C\]ancel? ' stdout.txt | wc -l)
  [ "$prompts" -eq 4 ] || fail "$prompts prompts: $(cat stdout.txt)"
  grep -q 'Data string N=3:' stdout.txt || fail "line 3 not shown: $(cat stdout.txt)"
  grep -q '^    |0:C:3' stdout.txt || fail "line text not indented: $(cat stdout.txt)"
  grep -q '^(CANCEL - continue mutely)' stdout.txt || fail "no last line: $(cat stdout.txt)"
  # No stops the run at the line shown; so does the end of the input.
  for answer in 'n\n' 'N\n' '\004'; do
    printf "$answer" >answers
    run 9 "$pty_run" answers "$program" data.txt template.rtf report.rtf - /v
    grep -q "Processing cancelled" stdout.txt || fail "answer $answer: $(cat stdout.txt)"
    grep -q "Data file's line: 1" stdout.txt || fail "answer $answer: $(cat stdout.txt)"
    # Standard error is the terminal here, so the error box rings the bell first.
    grep -q $'\aBrindale: Processing cancelled' stdout.txt || fail "no bell: $(cat -v stdout.txt)"
  done
  ;;
inputs_that_misstate_their_size)
  # /proc files state a size of 0 and /sys files 4096 whatever they hold: both are read to the
  # end of what they deliver, with no endless run. /proc/self/cmdline is the program's own
  # command line, so its bytes are known: the ignored sixth argument holds a data line.
  printf '#T#' >template.rtf
  run 0 timeout 20 "$program" /proc/self/cmdline template.rtf report.rtf - '' $'\n|0:T:from proc\n'
  has_bytes report.rtf 'from proc'
  run 0 timeout 20 "$program" data.txt /proc/self/cmdline report.rtf - ''
  printf '%s\0' "$program" data.txt /proc/self/cmdline report.rtf - '' >expected
  same report.rtf expected
  sys_file=/sys/devices/system/cpu/online
  if [ -r "$sys_file" ]; then
    run 0 timeout 20 "$program" "$sys_file" template.orig report.rtf -
    has_bytes report.rtf H
    : >empty.txt
    run 0 timeout 20 "$program" empty.txt "$sys_file" report.rtf -
    cat "$sys_file" >expected
    same report.rtf expected
  else
    echo "no $sys_file here: its cases are skipped"
  fi
  ;;
*)
  fail "unknown case $case_name"
  ;;
esac

[ "$failures" -eq 0 ]
