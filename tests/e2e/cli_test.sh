#!/usr/bin/env bash
# End-to-end cases of the program that need links, file modes, another process holding a lock,
# a viewer that records how it was started, or a terminal to answer the step-through box.
#
#   cli_test.sh CASE PROGRAM LOCK_HOLDER PTY_RUN WORK_DIR ARGV_RECORDER CHECKER
#
# Every case runs in WORK_DIR, which it empties first, and writes nowhere else. A case that
# cannot run on this machine says why and exits 77, which the test reports as skipped.
set -u

case_name=$1
program=$2
lock_holder=$3
pty_run=$4
work=$5
argv_recorder=$6
checker=$7

rm -rf "$work"
mkdir -p "$work"
cd "$work" || exit 1

. "$(dirname "$0")/../support/fail.sh"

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
# Every failed open is followed by the file and the reason.
locked="locked by a program that has it open"

out_of_memory_box="Brindale: There is not enough memory for this run."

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
      # The data file is open and locked while the report is opened; the template is closed by
      # then, so only its identity gives it away.
      if [ "$input" = data.txt ]; then reason=$locked; else reason="the same file as the template"; fi
      stderr_is "$report_failure_box
report.rtf: $reason"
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
  stderr_is "$report_failure_box
report.rtf: Permission denied"
  has_bytes report.rtf 'old report'
  ;;
locked_template)
  run 2 "$lock_holder" write template.rtf "$program" data.txt template.rtf report.rtf -
  stderr_is "Brindale: Template file not open

Data file's line: 0
template.rtf: $locked"
  [ -e report.rtf ] && fail "report created"
  # Readers share: another program reading the template is no obstacle.
  run 0 "$lock_holder" read template.rtf "$program" data.txt template.rtf report.rtf -
  has_bytes report.rtf Hx
  ;;
locked_data)
  run 1 "$lock_holder" write data.txt "$program" data.txt template.rtf report.rtf -
  stderr_is "Brindale: Data file not open

Data file's line: 0
data.txt: $locked"
  [ -e report.rtf ] && fail "report created"
  run 0 "$lock_holder" read data.txt "$program" data.txt template.rtf report.rtf -
  has_bytes report.rtf Hx
  ;;
locked_report)
  printf 'old report' >report.rtf
  for kind in read write; do
    run 3 "$lock_holder" $kind report.rtf "$program" data.txt template.rtf report.rtf -
    stderr_is "$report_failure_box
report.rtf: $locked"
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
  # A compiled viewer sees argv[0] itself (a script's $0 does not show it): its own path. It gets
  # none of the caller's descriptors, the first of them, 3, included.
  cp "$argv_recorder" 'viewer folder/compiled view'
  rm -f 'viewer folder/argv.txt'
  run 0 "$program" data.txt template.rtf 'my report.rtf' "$work/viewer folder/compiled view" \
    3<data.txt 4<data.txt
  if wait_for 'viewer folder/argv.txt'; then
    expected=$(printf '%s\n' 2 "$work/viewer folder/compiled view" 'my report.rtf')
    [ "$(cat 'viewer folder/argv.txt')" = "$expected" ] ||
      fail "compiled viewer got: $(cat 'viewer folder/argv.txt')"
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
  # The caller's descriptor 9 is that pipe too: the viewer must not hold it.
  output=$("$program" data.txt template.rtf report.rtf ./blocking-view 2>&1 9>&1)
  code=$?
  [ "$code" -eq 0 ] || fail "exit code $code: $output"
  [ -e finished ] && fail "the viewer ended before the program"
  touch release
  wait_for finished
  ;;
viewer_start_errors)
  # The box names the path, the next line why; the exit code is 100 plus the Windows start error.
  printf '#!/bin/sh\n' >plain
  chmod 644 plain
  printf '\001\002 not a program\n' >garbage
  chmod 755 garbage
  run 105 "$program" data.txt template.rtf report.rtf "$work/plain"
  stderr_is "Brindale: Error of program call:
$work/plain
$work/plain: Permission denied"
  run 111 "$program" data.txt template.rtf report.rtf "$work/garbage"
  has_bytes report.rtf Hx
  # A program file open for writing cannot be started: a failure of no mapped kind, 100 + 31.
  printf '#!/bin/sh\n' >busy
  chmod 755 busy
  {
    run 131 "$program" data.txt template.rtf report.rtf "$work/busy"
  } 7>>busy
  stderr_is "Brindale: Error of program call:
$work/busy
$work/busy: Text file busy"
  # A viewer that is no file falls back to the desktop's opener; only where that is missing too
  # can the run show its failure without starting a real viewer.
  if [ ! -e /usr/bin/xdg-open ]; then
    run 102 "$program" data.txt template.rtf report.rtf "$work/none/view"
    stderr_is "Brindale: Error of program call:
/usr/bin/xdg-open
/usr/bin/xdg-open: No such file or directory (viewer given: $work/none/view)"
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
  # Only Enter is no answer: the box asks again.
  printf '\nc\n' >answers
  run 0 "$pty_run" answers "$program" data.txt template.rtf report.rtf - /v
  prompts=$(grep -o '\[Y\]es, \[N\]o, \[C\]ancel? ' stdout.txt | wc -l)
  [ "$prompts" -eq 2 ] || fail "Enter then c: $prompts prompts: $(cat stdout.txt)"
  has_bytes report.rtf '1,2,3,4'
  # An answer without Enter, then the end of the input: the answer counts. A terminal's end of
  # input does not last, so the next box reads on and meets the third one.
  printf 'c\004\004' >answers
  run 0 "$pty_run" answers "$program" data.txt template.rtf report.rtf - /v
  has_bytes report.rtf '1,2,3,4'
  # An answer that is none, then the end of the input: no answer, so the run stops.
  printf 'x\004\004' >answers
  run 9 "$pty_run" answers "$program" data.txt template.rtf report.rtf - /v
  prompts=$(grep -o '\[Y\]es, \[N\]o, \[C\]ancel? ' stdout.txt | wc -l)
  [ "$prompts" -eq 1 ] || fail "x then end of input: $prompts prompts: $(cat stdout.txt)"
  grep -q "Data file's line: 1" stdout.txt || fail "x then end of input: $(cat stdout.txt)"
  printf 'y\004\004\004' >answers
  run 9 "$pty_run" answers "$program" data.txt template.rtf report.rtf - /v
  grep -q "Data file's line: 2" stdout.txt || fail "y then end of input: $(cat stdout.txt)"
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
  # /proc/self/mem opens, states a size of 0 and fails every read at its start: a failed read,
  # never the end of the file, whose report would look right and be empty.
  printf 'kept' >report.rtf
  run 2 timeout 20 "$program" data.txt /proc/self/mem report.rtf -
  stderr_is "Brindale: Template file not open

Data file's line: 0"
  has_bytes report.rtf kept
  run 1 timeout 20 "$program" /proc/self/mem template.rtf report.rtf -
  stderr_is "Brindale: Data file not open

Data file's line: 1"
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
closed_standard_descriptors)
  # Descriptors 0 to 2 closed by the caller: the run works as usual (the memory case below shows
  # that no message can reach a report that took one of their numbers).
  printf '|1:N:a\n|1000:N:b\n' >data.txt
  printf 'H#D1#[#N#]#D1#Z' >template.rtf
  "$program" data.txt template.rtf report.rtf - 1>&- 2>&-
  code=$?
  [ "$code" -eq 5 ] || fail "stdout and stderr closed: exit code $code, expected 5"
  has_bytes report.rtf 'H[a]'
  "$program" data.txt template.rtf report.rtf - 0<&- 1>&- 2>&-
  code=$?
  [ "$code" -eq 5 ] || fail "all three closed: exit code $code, expected 5"
  has_bytes report.rtf 'H[a]'
  printf '|1:N:a\n|1:N:b\n' >data.txt
  "$program" data.txt template.rtf report.rtf - 0<&- 1>&- 2>&-
  code=$?
  [ "$code" -eq 0 ] || fail "all three closed, no failure: exit code $code"
  has_bytes report.rtf 'H[a][b]Z'
  ;;
reports_that_are_not_files)
  # A report is a regular file or a character device that takes writes; a FIFO is refused
  # before anything is written, with or without a reader.
  mkfifo fifo
  run 3 timeout 20 "$program" data.txt template.rtf fifo -
  stderr_is "$report_failure_box
fifo: not a regular file"
  timeout 20 cat fifo >from-fifo &
  reader=$!
  run 3 timeout 20 "$program" data.txt template.rtf fifo -
  # Should the reader still wait for a writer, give it one that writes nothing.
  exec 6<>fifo
  exec 6>&-
  wait $reader
  has_bytes from-fifo ''
  # Standard output piped into another program is a FIFO too.
  timeout 20 "$program" data.txt template.rtf /dev/stdout - 2>stderr.txt | head -c 10 >from-pipe
  code=${PIPESTATUS[0]}
  [ "$code" -eq 3 ] || fail "/dev/stdout into a pipe: exit code $code, expected 3"
  has_bytes from-pipe ''
  run 0 timeout 20 "$program" data.txt template.rtf /dev/null -
  # A terminal takes the report.
  : >answers
  run 0 "$pty_run" answers "$program" data.txt template.rtf /dev/tty -
  grep -q '^Hx' stdout.txt || fail "report not on the terminal: $(cat -v stdout.txt)"
  ;;
write_limits_and_lost_readers)
  # A file-size limit makes the write fail: code 6 and its message, not death by SIGXFSZ.
  printf 'H#D1#[#N#]#D1#Z' >template.rtf
  row=$(printf '%0100d' 0)
  for i in $(seq 1 30); do printf '|1:N:%s\n' "$row"; done >data.txt
  (
    ulimit -f 1
    exec "$program" data.txt template.rtf report.rtf - </dev/null >stdout.txt 2>stderr.txt
  )
  code=$?
  [ "$code" -eq 6 ] || fail "file-size limit: exit code $code, expected 6"
  grep -q 'Error of writing to report file' stderr.txt || fail "stderr: $(cat stderr.txt)"
  size=$(wc -c <report.rtf)
  [ "$size" -eq 1024 ] || fail "report holds $size bytes, expected the limit of 1024"
  # Standard error a pipe whose reader has gone: the message is lost, the code stands.
  mkfifo gone
  exec 4<>gone 5>gone
  exec 4<&-
  "$program" none.txt template.orig report.rtf - </dev/null >stdout.txt 2>&5
  code=$?
  [ "$code" -eq 1 ] || fail "reader gone: exit code $code, expected 1"
  "$program" </dev/null >stdout.txt 2>&5
  code=$?
  [ "$code" -eq 64 ] || fail "reader gone, usage: exit code $code, expected 64"
  exec 5>&-
  ;;
out_of_memory)
  # Under a memory limit a line too long to hold ends with 217 and a one-line message, and
  # with standard output and error closed nothing of it reaches the report.
  if [ -n "${BRINDALE_SANITIZED:-}" ]; then
    echo "SKIP: the sanitizers reserve more address space than any limit allows"
    exit 77
  fi
  printf 'H#D1#[#N#]#D1#Z' >template.rtf
  truncate -s 300M data.txt
  (
    ulimit -v 200000
    exec "$program" data.txt template.rtf report.rtf - </dev/null >stdout.txt 2>stderr.txt
  )
  code=$?
  [ "$code" -eq 217 ] || fail "exit code $code, expected 217; stderr: $(cat stderr.txt)"
  stderr_is "$out_of_memory_box"
  # Standard error a terminal: the fatal exit rings the bell first, as the error boxes do.
  : >answers
  (
    ulimit -v 200000
    exec "$pty_run" answers "$program" data.txt template.rtf report.rtf - </dev/null >stdout.txt
  )
  code=$?
  [ "$code" -eq 217 ] || fail "on a terminal: exit code $code, expected 217"
  grep -q $'\aBrindale: There is not enough memory for this run\\.' stdout.txt ||
    fail "on a terminal: $(cat -v stdout.txt)"
  # A record first, so the report is open and written to when memory runs out.
  printf '|1:N:a\n' >data.txt
  truncate -s 300M data.txt
  (
    ulimit -v 200000
    exec "$program" data.txt template.rtf report.rtf - </dev/null 1>&- 2>&-
  )
  code=$?
  [ "$code" -eq 217 ] || fail "stdout and stderr closed: exit code $code, expected 217"
  has_bytes report.rtf 'H[a]'
  rm -f data.txt
  ;;
time_separator_from_locale)
  # A locale whose time separator is a dot, generated here; the program reads it at start-up.
  if ! command -v localedef >/dev/null 2>&1 || [ ! -e /usr/share/i18n/locales/fi_FI ]; then
    echo "SKIP: no localedef or no fi_FI locale source (package locales)"
    exit 77
  fi
  if ! localedef -i fi_FI -f UTF-8 "$work/fi_FI.UTF-8" >localedef.txt 2>&1; then
    echo "SKIP: localedef failed: $(cat localedef.txt)"
    exit 77
  fi
  printf '#TIME#' >template.rtf
  # The C library keeps the LOCPATH list it read for good, which the leak checker reports.
  asan_options=${ASAN_OPTIONS:-}
  [ -n "${BRINDALE_SANITIZED:-}" ] && asan_options="$asan_options:detect_leaks=0"
  run 0 env LOCPATH="$work" LC_ALL=fi_FI.UTF-8 ASAN_OPTIONS="$asan_options" \
    "$program" data.txt template.rtf report.rtf -
  grep -qE '^[0-9]{2}\.[0-9]{2}$' report.rtf || fail "time in the dot locale: $(cat report.rtf)"
  run 0 env LC_ALL=C "$program" data.txt template.rtf report.rtf -
  grep -qE '^[0-9]{2}:[0-9]{2}$' report.rtf || fail "time in the C locale: $(cat report.rtf)"
  # A space between hours and minutes is the separator, as Windows gives it.
  mkdir spaced
  sed 's/^t_fmt .*/t_fmt    "%H %M %S"/' /usr/share/i18n/locales/fi_FI >spaced/fi_SPACE
  grep -q '^t_fmt    "%H %M %S"$' spaced/fi_SPACE || fail "no t_fmt line to change"
  if ! localedef -i "$work/spaced/fi_SPACE" -f UTF-8 "$work/fi_SPACE.UTF-8" >localedef.txt 2>&1; then
    fail "localedef failed on the spaced locale: $(cat localedef.txt)"
  fi
  run 0 env LOCPATH="$work" LC_ALL=fi_SPACE.UTF-8 ASAN_OPTIONS="$asan_options" \
    "$program" data.txt template.rtf report.rtf -
  grep -qE '^[0-9]{2} [0-9]{2}$' report.rtf || fail "time in the spaced locale: '$(cat report.rtf)'"
  # No separator ("%H%M%S"), or one of several bytes (cmn_TW: hours, then U+6642), gives ':',
  # never a lone first byte of a character.
  for shape in 'joined|%H%M%S' 'wide|%H<U6642>%M<U5206>%S<U79D2>' 'dot|%H<U00B7>%M<U00B7>%S'; do
    name=fi_${shape%%|*}
    sed "s/^t_fmt .*/t_fmt    \"${shape#*|}\"/" /usr/share/i18n/locales/fi_FI >"spaced/$name"
    grep -q "^t_fmt    \"${shape#*|}\"$" "spaced/$name" || fail "no t_fmt line to change"
    if ! localedef -i "$work/spaced/$name" -f UTF-8 "$work/$name.UTF-8" >localedef.txt 2>&1; then
      fail "localedef failed on the $name locale: $(cat localedef.txt)"
    fi
    run 0 env LOCPATH="$work" LC_ALL="$name.UTF-8" ASAN_OPTIONS="$asan_options" \
      "$program" data.txt template.rtf report.rtf -
    grep -qE '^[0-9]{2}:[0-9]{2}$' report.rtf || fail "time in the $name locale: '$(od -c report.rtf)'"
  done
  ;;
viewer_start_refused_for_resources)
  # No process may be added (ulimit -u 1), so the viewer cannot be started: 100 + 8, out of
  # resources. The limit binds unprivileged users only, so root runs the program as nobody.
  runner=()
  if [ "$(id -u)" -eq 0 ]; then
    if ! command -v setpriv >/dev/null 2>&1; then
      echo "SKIP: running as root and no setpriv to become an unprivileged user"
      exit 77
    fi
    runner=(setpriv --reuid=65534 --regid=65534 --clear-groups)
  fi
  chmod 777 "$work"
  if ! "${runner[@]}" sh -c 'test -x "$1" && test -r data.txt && test -w .' sh "$program"; then
    echo "SKIP: the unprivileged user cannot reach $program or $work"
    exit 77
  fi
  write_recording_viewer view
  # The leak checker ends by starting a thread, which the limit refuses.
  asan_options=${ASAN_OPTIONS:-}
  [ -n "${BRINDALE_SANITIZED:-}" ] && asan_options="$asan_options:detect_leaks=0"
  run 108 env ASAN_OPTIONS="$asan_options" "${runner[@]}" \
    "$BASH" -c 'ulimit -u 1 && exec "$@"' bash "$program" data.txt template.rtf report.rtf "$work/view"
  stderr_is "Brindale: Error of program call:
$work/view
$work/view: Resource temporarily unavailable"
  has_bytes report.rtf Hx
  [ -e argv.txt ] && fail "the viewer was started"
  ;;
checker_reads_as_brindale_does)
  # brindale-check opens its inputs as brindale does: what another program holds for writing,
  # or what has no end to read to, is refused, and a file of /proc is read to its end.
  run 2 "$lock_holder" write template.rtf "$checker" template.rtf data.txt
  grep -q 'cannot read the template file' stdout.txt || fail "stdout: $(cat stdout.txt)"
  run 2 "$lock_holder" write data.txt "$checker" template.rtf data.txt
  grep -q 'cannot open the data file' stdout.txt || fail "stdout: $(cat stdout.txt)"
  mkfifo fifo.rtf
  run 2 timeout 10 "$checker" fifo.rtf
  grep -q 'cannot read the template file' stdout.txt || fail "stdout: $(cat stdout.txt)"
  if [ -r /proc/self/stat ]; then
    run 0 "$checker" /proc/self/stat
  fi
  same data.txt data.orig
  same template.rtf template.orig
  ;;
checker_out_of_memory)
  # Out of memory in the checker ends with 217 and says so, as it does in brindale, not with
  # the code of warnings or errors.
  if [ -n "${BRINDALE_SANITIZED:-}" ]; then
    echo "SKIP: the sanitizers reserve more address space than any limit allows"
    exit 77
  fi
  printf 'H#D1#[#N#]#D1#Z' >template.rtf
  truncate -s 300M data.txt
  (
    ulimit -v 200000
    exec "$checker" template.rtf data.txt </dev/null >stdout.txt 2>stderr.txt
  )
  code=$?
  [ "$code" -eq 217 ] || fail "exit code $code, expected 217; stderr: $(cat stderr.txt)"
  stderr_is "brindale-check: there is not enough memory for this check"
  rm -f data.txt
  ;;
every_memory_limit)
  # Under every address-space limit from 2 to 16 MB the programs end as they always do, or with
  # 217 and their one line on memory, or the system cannot load them at all (127): never with a
  # signal. A stack frame of hundreds of kilobytes once crashed the run where the heap had taken
  # the room the stack would have grown into. The long argument, which brindale ignores, takes
  # memory in the front end too.
  if [ -n "${BRINDALE_SANITIZED:-}" ]; then
    echo "SKIP: the sanitizers reserve more address space than any limit allows"
    exit 77
  fi
  if ! command -v prlimit >/dev/null 2>&1; then
    echo "SKIP: no prlimit (package util-linux)"
    exit 77
  fi
  printf 'H#D1#[#N#]#D1#Z' >template.rtf
  printf '|1:N:a\n|1:N:b\n' >data.txt
  long=$(head -c 120000 /dev/zero | tr '\0' x)
  # ends PROGRAM EXPECTED_CODE MEMORY_LINE LIMIT: fails unless the run ended in one of the ways
  # above.
  ends() {
    local code=$1 expected=$2 line=$3 limit=$4
    case $code in
      "$expected" | 127) ;;
      217) [ "$(cat stderr.txt)" = "$line" ] || fail "at $limit KB: 217 with '$(cat stderr.txt)'" ;;
      *) fail "at $limit KB: exit code $code; stderr: $(head -c 200 stderr.txt)" ;;
    esac
  }
  for ((limit = 2048; limit <= 16384; limit += 128)); do
    prlimit --as=$((limit * 1024)) "$program" data.txt template.rtf report.rtf - "$long" \
      </dev/null >stdout.txt 2>stderr.txt
    ends $? 0 "$out_of_memory_box" "$limit"
    prlimit --as=$((limit * 1024)) "$checker" template.rtf data.txt </dev/null >stdout.txt \
      2>stderr.txt
    code=$?
    # Just above what mapping the program takes, the loader's own first allocation can fail and
    # it crashes before the program runs: --version then dies the same way, and the limit is one
    # the system cannot load the program in.
    if [ "$code" -ge 128 ]; then
      prlimit --as=$((limit * 1024)) "$checker" --version </dev/null >/dev/null 2>&1
      [ $? -ge 128 ] && code=127
    fi
    ends "$code" 0 "brindale-check: there is not enough memory for this check" "$limit"
  done
  ;;
*)
  fail "unknown case $case_name"
  ;;
esac

[ "$failures" -eq 0 ]
