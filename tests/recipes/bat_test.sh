#!/bin/sh
# Runs the batch file recipe (examples/recipes/calling/report.bat) under Wine's cmd with the
# console program brindalec.exe, and tests the exit codes it passes on.
# Usage: bat_test.sh WINE_RUN BRINDALEC_EXE SOURCE_DIR WORK_DIR
set -u
wine_run=$1
program=$2
src=$3
work=$4
rm -rf "$work"
mkdir -p "$work"
cd "$work" || exit 1
# cmd finds brindalec.exe in the current folder first.
cp "$program" brindalec.exe
cp "$src/examples/recipes/calling/report.bat" "$src/examples/list-data.txt" "$src/examples/list.html" .
. "$(dirname "$0")/../support/fail.sh"

sh "$wine_run" cmd /c report.bat list-data.txt list.html list-report.html >out.txt 2>err.txt
code=$?
[ $code -eq 0 ] || fail "report.bat on the list example exited with $code: $(cat out.txt err.txt)"
grep -q "report written: list-report.html" out.txt || fail "report.bat said: $(cat out.txt)"
cmp -s list-report.html "$src/tests/golden/list-report.html" || fail "list-report.html differs from the golden copy"

sh "$wine_run" cmd /c report.bat list-data.txt missing.html report.html >out.txt 2>err.txt
code=$?
[ $code -eq 2 ] || fail "report.bat with a missing template exited with $code, expected 2"
grep -q "Template file not open" err.txt || fail "no engine message on standard error: $(cat err.txt)"
grep -q "report failed with exit code 2" err.txt || fail "report.bat did not name the code: $(cat err.txt)"

sh "$wine_run" cmd /c report.bat only-one >out.txt 2>err.txt
code=$?
[ $code -eq 64 ] || fail "report.bat with one argument exited with $code, expected 64"
[ $failures -eq 0 ] || exit 1
echo "recipe calling-bat: ok"
