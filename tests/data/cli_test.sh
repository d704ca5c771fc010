#!/bin/sh
# brindale-data as a user runs it: the CSV files LibreOffice Calc wrote in each encoding, standard
# output and -o alike, and refusals that write nothing.
# Usage: cli_test.sh PROGRAM CALC_DIR WORK_DIR [LAUNCHER]
set -u
program=$1
calc=$2
work=$3
launcher=${4:-}
rm -rf "$work"
mkdir -p "$work"
cd "$work" || exit 1
. "$(dirname "$0")/../support/fail.sh"

# data ARGS...: the program, through the launcher when there is one (Wine).
data() {
  if [ -n "$launcher" ]; then "$launcher" "$program" "$@"; else "$program" "$@"; fi
}

# same FILE EXPECTED
same() {
  cmp -s "$1" "$2" || fail "$1 differs from $2"
}

# Calc's exports in UTF-8 and Windows-1251 give the same data file, told from the bytes or given.
for enc in utf8:utf-8 1251:1251; do
  name=${enc%%:*}
  data "$calc/orders-$name.csv" >"$name.txt" 2>err || fail "orders-$name.csv: exit $?: $(cat err)"
  same "$name.txt" "$calc/expected/orders-data.txt"
  data --from "${enc#*:}" -o "$name-o.txt" "$calc/orders-$name.csv" 2>err ||
    fail "orders-$name.csv -o: exit $?: $(cat err)"
  same "$name-o.txt" "$calc/expected/orders-data.txt"
done
# CP866 has no « and »: Calc wrote '?' for them.
data "$calc/orders-866.csv" >866.txt 2>err || fail "orders-866.csv: exit $?: $(cat err)"
same 866.txt "$calc/expected/orders-866-data.txt"
# Without "save cell content as shown" Calc drops the ".00"; the totals keep each column's style.
data "$calc/orders-1251-raw.csv" >raw.txt 2>err || fail "orders-1251-raw.csv: exit $?"
same raw.txt "$calc/expected/orders-1251-raw-data.txt"
data --group-by city --sum qty --sum price --sum sum "$calc/orders-1251-raw.csv" >groups.txt 2>err ||
  fail "--group-by: exit $?: $(cat err)"
same groups.txt "$calc/expected/orders-1251-raw-groups.txt"

# A refusal names the place, exits with 1 and writes nothing: not to standard output, not to -o.
printf 'city,sum\r\nA,1\r\nB,"2\r\n' >bad.csv
data bad.csv >out.txt 2>err
code=$?
[ $code -eq 1 ] || fail "an unterminated quote exited with $code"
[ -s out.txt ] && fail "a refused conversion wrote to standard output"
grep -q 'bad.csv:3: row 3: the quote that opens a cell here is never closed' err ||
  fail "the message was: $(cat err)"
printf 'kept' >old.txt
data -o old.txt bad.csv 2>err
[ $? -eq 1 ] || fail "-o with a refused input did not exit with 1"
[ "$(cat old.txt)" = kept ] || fail "a refused conversion replaced the -o file"
ls | grep -q '\.tmp$' && fail "a temporary file was left: $(ls)"
# More than standard output is held in memory: the same bytes as -o, and nothing at all when the
# last row is refused; with no temporary folder to hold it, the input is read twice instead (not
# under Wine, whose own server lives in TMPDIR).
awk 'BEGIN { print "id,note"; for (i = 0; i < 60000; i++) printf "%d,\"a \"\"%d\"\"\nb\"\n", i, i }' >big.csv
data -o big-o.txt big.csv 2>err || fail "big.csv -o: exit $?: $(cat err)"
[ "$(wc -c <big-o.txt)" -gt 2000000 ] || fail "big.csv gave only $(wc -c <big-o.txt) bytes"
data big.csv >big.txt 2>err || fail "big.csv: exit $?: $(cat err)"
same big.txt big-o.txt
if [ -z "$launcher" ]; then
  TMPDIR=$work/none data big.csv >big-twice.txt 2>err || fail "big.csv, no TMPDIR: exit $?: $(cat err)"
  same big-twice.txt big-o.txt
fi
{ cat big.csv; printf '60000,"x\n'; } >big-bad.csv
data big-bad.csv >out.txt 2>err
[ $? -eq 1 ] || fail "big-bad.csv did not exit with 1"
[ -s out.txt ] && fail "a refusal in the last row wrote $(wc -c <out.txt) bytes to standard output"
# A good run replaces an -o file that is there; a read-only one is left alone (not as root,
# who may write it).
printf 'old' >replaced.txt
data -o replaced.txt "$calc/orders-utf8.csv" 2>err || fail "-o over a file exited with $?: $(cat err)"
same replaced.txt "$calc/expected/orders-data.txt"
if [ -z "$launcher" ] && [ "$(id -u)" != 0 ]; then
  printf 'kept' >readonly.txt
  chmod a-w readonly.txt
  data -o readonly.txt "$calc/orders-utf8.csv" 2>err
  [ $? -eq 2 ] || fail "-o over a read-only file did not exit with 2"
  [ "$(cat readonly.txt)" = kept ] || fail "a read-only -o file was replaced"
fi
data -o missing/out.txt "$calc/orders-utf8.csv" 2>err
[ $? -eq 2 ] || fail "-o into a missing folder did not exit with 2"
data missing.csv >out.txt 2>err
[ $? -eq 2 ] || fail "a missing input did not exit with 2"
# A pipe cannot be read twice: refused at once, not read half or waited on.
if [ -z "$launcher" ]; then
  mkfifo pipe.csv
  data pipe.csv >out.txt 2>err
  [ $? -eq 2 ] || fail "a FIFO input did not exit with 2"
  grep -q 'pipe.csv: not a plain file' err || fail "the message was: $(cat err)"
fi
data >out.txt 2>err
[ $? -eq 64 ] || fail "no arguments did not exit with 64"
grep -q '^Usage: brindale-data' err || fail "no usage text: $(cat err)"
data --help >out.txt 2>err || fail "--help exited with $?"
grep -q '^Usage: brindale-data' out.txt || fail "--help printed no usage text"

[ $failures -eq 0 ] || exit 1
echo "brindale-data: ok"
