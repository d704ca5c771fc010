#!/usr/bin/env bash
# Windows end-to-end cases under Wine that need another Windows process (a holder of a share
# mode, a viewer that records how it was started, a changed environment) or Windows file names.
#
#   windows_test.sh CASE WINE_RUN BRINDALE BRINDALEC HELPER RECORDER WORK_DIR
#
# BRINDALE_WINEPREFIX names the test run's Wine prefix. Every case runs in WORK_DIR, which it
# empties first.
set -u

case_name=$1
wine_run=$2
brindale=$3
brindalec=$4
helper=$5
recorder=$6
work=$7

rm -rf "$work"
mkdir -p "$work"
cd "$work" || exit 1

. "$(dirname "$0")/../support/fail.sh"

printf '|0:T:x' >data.txt
printf 'H#T#' >template.rtf
cp data.txt data.orig
cp template.rtf template.orig

# run EXPECTED_EXIT PROGRAM ARGS...: a Windows program with standard error in stderr.txt.
run() {
  local expected=$1
  shift
  "$wine_run" "$@" </dev/null >stdout.txt 2>stderr.txt
  local code=$?
  [ "$code" -eq "$expected" ] || fail "$*: exit code $code, expected $expected; stderr: $(cat stderr.txt)"
}

same() { cmp -s "$1" "$2" || fail "$1 differs from $2"; }
has_bytes() { [ "$(cat "$1")" = "$2" ] || fail "$1 holds '$(cat "$1")', expected '$2'"; }
stderr_is() {
  [ "$(cat stderr.txt)" = "$(printf '%s' "$1")" ] || fail "stderr is '$(cat stderr.txt)', expected '$1'"
}

wait_for() {
  local i
  for ((i = 0; i < 500; i++)); do
    [ -e "$1" ] && return 0
    sleep 0.02
  done
  fail "$1 did not appear"
  return 1
}

# hold FILE ACCESS SHARE: another process keeps FILE open until release.
holder_pid=
hold() {
  rm -f ready
  "$wine_run" "$helper" hold "$1" "$2" "$3" ready </dev/null >/dev/null 2>&1 &
  holder_pid=$!
  wait_for ready
}
release() {
  rm -f ready
  wait "$holder_pid"
}

failure_box() { printf 'Brindale: %s\n\nData file'"'"'s line: 0' "$1"; }

case "$case_name" in
  template_held_for_writing)
    hold template.rtf rw rw
    run 2 "$brindale" data.txt template.rtf report.rtf -
    run 2 "$brindalec" data.txt template.rtf report.rtf -
    # The console names the file and the system's reason (Wine's English texts) after the box.
    stderr_is "$(failure_box 'Template file not open')
template.rtf: Sharing violation."
    release
    [ -e report.rtf ] && fail "report created"
    hold data.txt w rw
    run 1 "$brindale" data.txt template.rtf report.rtf -
    release
    same template.rtf template.orig
    same data.txt data.orig
    # Held for reading only, the inputs are shared.
    hold template.rtf r r
    run 0 "$brindale" data.txt template.rtf report.rtf -
    release
    has_bytes report.rtf "Hx"
    ;;

  report_held_open)
    printf 'old' >report.rtf
    hold report.rtf r r
    run 3 "$brindale" data.txt template.rtf report.rtf -
    run 3 "$brindalec" data.txt template.rtf report.rtf -
    stderr_is "$(failure_box 'Report file not open (old file is open?)')
report.rtf: Sharing violation."
    release
    has_bytes report.rtf "old"
    # A holder that lets others write, as some viewers do, does not stand in the way.
    hold report.rtf r rw
    run 0 "$brindale" data.txt template.rtf report.rtf -
    release
    has_bytes report.rtf "Hx"
    ;;

  report_is_data_file)
    ln data.txt link.txt
    run 3 "$brindale" data.txt template.rtf link.txt -
    run 3 "$brindale" data.txt template.rtf DATA.TXT -
    run 3 "$brindale" link.txt template.rtf data.txt -
    ln template.rtf template-link.rtf
    run 3 "$brindale" data.txt template.rtf template-link.rtf -
    same data.txt data.orig
    same template.rtf template.orig
    ;;

  viewer_command_line)
    mkdir "my viewer"
    cp "$recorder" "my viewer/view er.exe"
    run 0 "$brindale" data.txt template.rtf "my report.rtf" 'my viewer\view er.exe'
    wait_for "my viewer/view er.exe.cmdline" && has_bytes "my viewer/view er.exe.cmdline" \
      '"my viewer\view er.exe" "my report.rtf"'
    has_bytes "my report.rtf" "Hx"
    ;;

  wordpad_fallback)
    # The fresh prefix of this test run has a WordPad of its own; a recorder takes its place.
    wordpad="$BRINDALE_WINEPREFIX/drive_c/Program Files/Windows NT/Accessories/wordpad.exe"
    cp "$recorder" "$wordpad" || fail "no WordPad in the prefix"
    expected='"C:\Program Files\Windows NT\Accessories\wordpad.exe" "report.rtf"'
    for viewer in missing.exe x "" "C:\\Program Files" ; do
      rm -f "$wordpad.cmdline"
      if [ "$viewer" = "" ]; then
        run 0 "$brindale" data.txt template.rtf report.rtf
      else
        run 0 "$brindale" data.txt template.rtf report.rtf "$viewer"
      fi
      wait_for "$wordpad.cmdline" && has_bytes "$wordpad.cmdline" "$expected"
    done
    # Wine sets ProgramFiles in every process, so the fallback is always there; without WordPad
    # it is started all the same and fails as file not found.
    rm -f "$wordpad"
    run 102 "$brindalec" data.txt template.rtf report.rtf missing.exe
    stderr_is 'Brindale: Error of program call:
C:\Program Files\Windows NT\Accessories\wordpad.exe
C:\Program Files\Windows NT\Accessories\wordpad.exe: File not found. (viewer given: missing.exe)'
    ;;

  viewer_start_errors)
    # A file that is there but is no program passes the file test and fails to start.
    printf 'not a program' >notes.exe
    run 111 "$brindalec" data.txt template.rtf report.rtf notes.exe
    stderr_is "Brindale: Error of program call:
notes.exe
notes.exe: Bad format."
    run 111 "$brindale" data.txt template.rtf report.rtf notes.exe
    has_bytes report.rtf "Hx"
    ;;

  console_usage)
    run 64 "$brindalec" data.txt template.rtf
    stderr_is "Brindale: Run brindale:

brindale.exe  dat.txt  pic.rtf  rep.rtf  [pg.exe [/v]]

where :
  dat.txt	- data filename;
  pic.rtf	- template filename;
  rep.rtf	- report filename;
  pg.exe	- rtf/htm processing program (or '-');
  /v	- verbose mode for debugging."
    run 64 "$brindale" data.txt template.rtf
    [ -s stderr.txt ] && fail "brindale.exe wrote to standard error: $(cat stderr.txt)"
    # Wine quotes an argument with spaces and writes an empty one as a pair of quotes.
    cp template.rtf "my template.rtf"
    run 0 "$brindale" data.txt "my template.rtf" report.rtf -
    has_bytes report.rtf "Hx"
    run 2 "$brindale" data.txt "" report.rtf -
    ;;

  ansi_names)
    # Unix names are UTF-8; the program gets them in the ANSI code page (1251 here) from the
    # command line and hands them back through CreateFileW.
    cp template.rtf "шаблон.rtf"
    run 0 "$brindale" data.txt "шаблон.rtf" "отчёт.rtf" -
    has_bytes "отчёт.rtf" "Hx"
    mkdir "просмотр"
    cp "$recorder" "просмотр/вид.exe"
    run 0 "$brindale" data.txt "шаблон.rtf" "отчёт.rtf" 'просмотр\вид.exe'
    wait_for "просмотр/вид.exe.cmdline" &&
      [ "$(iconv -f CP1251 -t UTF-8 "просмотр/вид.exe.cmdline")" = '"просмотр\вид.exe" "отчёт.rtf"' ] ||
      fail "viewer got '$(iconv -f CP1251 -t UTF-8 "просмотр/вид.exe.cmdline")'"
    ;;

  console_step_through)
    # brindalec.exe asks on the console; under Wine a terminal (script's) is one. Wine drops
    # what is typed before it reads, so each answer waits for its prompt.
    printf '|0:T:one\r\n|1:N:two\r\n' >steps.txt
    printf 'H#T##D1#[#N#]#D1#' >steps.rtf
    ask() {
      local answers=$1 count=0 answer i pid
      shift
      rm -f input.fifo console.txt
      mkfifo input.fifo
      script -qefc "$(printf '%q ' "$wine_run" "$brindalec" "$@")" /dev/null \
        <input.fifo >console.txt 2>&1 &
      pid=$!
      exec 7>input.fifo
      for answer in $answers; do
        count=$((count + 1))
        for ((i = 0; i < 600; i++)); do
          [ "$(grep -o 'ancel?' console.txt | wc -l)" -ge "$count" ] && break
          kill -0 "$pid" 2>/dev/null || break
          sleep 0.1
        done
        sleep 0.3
        printf '%s\r' "$answer" >&7
      done
      wait "$pid"
      code=$?
      exec 7>&-
    }
    ask "y n" steps.txt steps.rtf report.rtf - /v
    [ "$code" -eq 9 ] || fail "Yes then No: exit code $code, expected 9"
    grep -q 'Data string N=2:' console.txt || fail "no box for line 2: $(cat console.txt)"
    grep -q 'Processing cancelled' console.txt || fail "no failure message: $(cat console.txt)"
    [ -s report.rtf ] && fail "report is '$(cat report.rtf)', expected empty"
    ask c steps.txt steps.rtf report.rtf - /v
    [ "$code" -eq 0 ] || fail "Cancel: exit code $code, expected 0"
    grep -q 'Data string N=2:' console.txt && fail "Cancel did not silence line 2"
    has_bytes report.rtf "Hone[two]"
    ;;

  check_console)
    # brindale-check.exe writes UTF-8: a console (under Wine a terminal, script's, is one) shows
    # its Cyrillic through UTF-16, and a file name of the ANSI code page as well; a file gets the
    # bytes unchanged.
    check=$(dirname "$brindale")/brindale-check.exe
    printf '{\\rtf1\\ansi\\ansicpg1251 #\\u1060\\'"'"'3f\\u1048\\'"'"'3f#!}' >"шаблон.rtf"
    printf '|0:\xD4\xC8:x\r\n' >data.txt
    script -qefc "$(printf '%q ' "$wine_run" "$check" "шаблон.rtf" data.txt)" /dev/null \
      </dev/null >console.txt 2>&1
    # Wine draws the terminal with cursor moves, and a blank as one: the text without them.
    sed 's/\x1b\[[0-9;?]*[A-Za-z]//g' console.txt >shown.txt
    grep -q '"ФИ"' shown.txt || fail "the console does not show the letters: $(cat shown.txt)"
    grep -q 'шаблон.rtf:' shown.txt || fail "the console does not show the file name: $(cat shown.txt)"
    "$wine_run" "$check" "шаблон.rtf" data.txt </dev/null >stdout.txt 2>stderr.txt
    grep -q '"ФИ" written in RTF escapes' stdout.txt ||
      fail "the output file does not hold the UTF-8 letters: $(cat stdout.txt)"
    # brindale-data.exe's messages too; the data it writes stays Windows-1251 bytes.
    data_program=$(dirname "$brindale")/brindale-data.exe
    printf '\xD4\xC8\r\n1\r\n' >columns.csv
    script -qefc "$(printf '%q ' "$wine_run" "$data_program" --from 1251 columns.csv)" /dev/null \
      </dev/null >console.txt 2>&1
    sed 's/\x1b\[[0-9;?]*[A-Za-z]//g' console.txt >shown.txt
    grep -q '(ФИ)' shown.txt || fail "the console does not show the column: $(cat shown.txt)"
    "$wine_run" "$data_program" --from 1251 --template "шаблон.rtf" columns.csv </dev/null \
      >columns.txt 2>stderr.txt || fail "brindale-data.exe --template failed: $(cat stderr.txt)"
    has_bytes columns.txt "|1:\\u1060\\'3f\\u1048\\'3f:1"$'\r'
    ;;

  *)
    fail "unknown case $case_name"
    ;;
esac

[ "$failures" -eq 0 ]
