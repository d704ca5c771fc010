#!/usr/bin/env bash
# The real message boxes of brindale.exe under Wine on a virtual display (Xvfb), answered by key
# presses (xdotool). A key pressed before a box is ready is lost, so each box gets its key again
# until it is gone. Every box is photographed (ImageMagick's import) into WORK_DIR.
#
#   box_test.sh CASE WINE_RUN BRINDALE WORK_DIR
#
# BRINDALE_WINEPREFIX names the Wine prefix, which no other test may use at the same time.
# Exits 77 (skipped) when Xvfb, xdotool or import is missing.
set -u

case_name=$1
wine_run=$2
brindale=$3
work=$4

for tool in Xvfb xdotool import; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "SKIPPED: the box tests need $tool (apt-get install xvfb xdotool imagemagick)"
    exit 77
  fi
done

rm -rf "$work"
mkdir -p "$work"
cd "$work" || exit 1

. "$(dirname "$0")/../support/fail.sh"

# A display of our own; Xvfb picks a free number and writes it to fd 3.
Xvfb -displayfd 3 -screen 0 800x600x24 -nolisten tcp 3>display.txt >xvfb.log 2>&1 &
xvfb_pid=$!
# At the end the prefix's Wine server goes too, so the next case's desktop uses its display.
trap 'WINEPREFIX=$BRINDALE_WINEPREFIX wineserver -k 2>/dev/null; kill $xvfb_pid 2>/dev/null
      wait $xvfb_pid 2>/dev/null' EXIT
for ((i = 0; i < 100; i++)); do
  [ -s display.txt ] && break
  sleep 0.1
done
[ -s display.txt ] || { echo "FAIL: Xvfb did not start: $(cat xvfb.log)"; exit 1; }
export DISPLAY=:$(head -n 1 display.txt)
# Russian button labels do not answer to Y and N.
export BRINDALE_WINE_LOCALE=en_US.UTF-8

# start ARGS...: brindale.exe in the background; its output goes to files, so no process that
# Wine starts keeps the test's pipes open.
program_pid=
start() {
  "$wine_run" "$brindale" "$@" </dev/null >program.out 2>&1 &
  program_pid=$!
}
finish() {
  wait "$program_pid"
  exit_code=$?
}

# answer NAME KEY: waits for the next box titled "Brindale", photographs it as NAME.png, and
# presses KEY on it until it is gone.
boxes=0
answer() {
  local window= i
  for ((i = 0; i < 600; i++)); do
    window=$(xdotool search --onlyvisible --name '^Brindale$' 2>/dev/null | head -n 1)
    [ -n "$window" ] && break
    kill -0 "$program_pid" 2>/dev/null || break
    sleep 0.1
  done
  if [ -z "$window" ]; then
    fail "no box for $1"
    return 1
  fi
  boxes=$((boxes + 1))
  sleep 0.5  # drawn completely before the photograph
  import -window root "$1.png" 2>/dev/null || fail "no screenshot $1.png"
  # A key that reaches a closing box can land in the next one, so a key is pressed again only
  # when the box has stayed for a while.
  local press wait
  for ((press = 0; press < 15; press++)); do
    xdotool key --window "$window" "$2" 2>/dev/null
    for ((wait = 0; wait < 20; wait++)); do
      sleep 0.1
      xdotool search --onlyvisible --name '^Brindale$' 2>/dev/null | grep -qx "$window" || return 0
    done
  done
  fail "box $1 did not close on $2"
  return 1
}

# no_more_boxes: the program ends without showing another box.
no_more_boxes() {
  local i
  for ((i = 0; i < 600; i++)); do
    kill -0 "$program_pid" 2>/dev/null || return 0
    if xdotool search --onlyvisible --name '^Brindale$' >/dev/null 2>&1; then
      fail "an unexpected box appeared"
      import -window root unexpected.png 2>/dev/null
      return 1
    fi
    sleep 0.1
  done
  fail "the program did not end"
}

printf '|0:T:one\r\n|1:N:two\r\n|1:N:three\r\n' >data.txt
printf 'H #T#\r\n#D1#[#N#]#D1#\r\nZ' >template.rtf
complete=$(printf 'H one\r\n[two][three]\r\nZ')

case "$case_name" in
  step_through_yes)
    start data.txt template.rtf report.rtf - /v
    answer yes-line-1 y && answer yes-line-2 y && answer yes-line-3 y
    no_more_boxes
    finish
    [ "$exit_code" -eq 0 ] || fail "exit code $exit_code, expected 0"
    [ "$(cat report.rtf)" = "$complete" ] || fail "report is '$(cat report.rtf)'"
    ;;
  step_through_no)
    start data.txt template.rtf report.rtf - /v
    answer yes-line-1 y && answer no-line-2 n && answer cancelled-error Return
    no_more_boxes
    finish
    [ "$exit_code" -eq 9 ] || fail "exit code $exit_code, expected 9"
    # Line 2 was not handled, so nothing had been flushed yet.
    [ -e report.rtf ] && [ ! -s report.rtf ] || fail "report is '$(cat report.rtf 2>&1)', expected empty"
    ;;
  step_through_cancel)
    start data.txt template.rtf report.rtf - /v
    answer cancel-line-1 Escape
    no_more_boxes
    finish
    [ "$exit_code" -eq 0 ] || fail "exit code $exit_code, expected 0"
    [ "$(cat report.rtf)" = "$complete" ] || fail "report is '$(cat report.rtf)'"
    ;;
  error_box)
    start data.txt missing.rtf report.rtf -
    answer missing-template Return
    no_more_boxes
    finish
    [ "$exit_code" -eq 2 ] || fail "exit code $exit_code, expected 2"
    [ -e report.rtf ] && fail "report created"
    ;;
  *)
    fail "unknown case $case_name"
    ;;
esac

[ "$failures" -eq 0 ]
