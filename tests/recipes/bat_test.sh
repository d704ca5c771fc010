#!/bin/sh
# Runs the batch file recipes (examples/recipes: calling/report.bat, many/many-reports.bat,
# pdf/to-pdf.bat) under Wine's cmd with the console program brindalec.exe, and tests the exit
# codes they pass on. to-pdf.bat runs a stand-in for soffice: there is no LibreOffice in Wine.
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
# Many reports, one run after another; a pattern names the data files.
r=$src/examples/recipes
mkdir -p data
cp "$r"/many/data/*.txt data/
cp "$r/many/many-reports.bat" "$src/examples/list.html" .
sh "$wine_run" cmd /c many-reports.bat list.html out 'data\*.txt' >out.txt 2>err.txt
code=$?
[ $code -eq 0 ] || fail "many-reports.bat exited with $code: $(cat out.txt err.txt)"
for n in 1 2 3; do
  cmp -s "out/branch-$n.html" "$r/many/expected/branch-$n.html" || fail "out/branch-$n.html differs"
done
printf '|1000:X:y\r\n' >broken.txt
printf 'kept' >out/missing.html
sh "$wine_run" cmd /c many-reports.bat list.html out broken.txt data\\branch-2.txt missing.txt \
  >out.txt 2>err.txt
code=$?
[ $code -eq 1 ] || fail "many-reports.bat with failed runs exited with $code, expected 1"
grep -q "broken.txt: exit code 5" err.txt || fail "the run of code 5 was not named: $(cat err.txt)"
grep -q "missing.txt: exit code 1" err.txt || fail "the run of code 1 was not named: $(cat err.txt)"
[ -e out/broken.html ] && fail "the partial report of the failed run was left"
[ "$(cat out/missing.html)" = kept ] || fail "a file the failed run never opened was removed"
cmp -s out/branch-2.html "$r/many/expected/branch-2.html" || fail "out/branch-2.html differs"

# A PDF beside the report, checked by its first bytes.
cp "$r/pdf/to-pdf.bat" "$(dirname "$0")/fake-soffice.bat" .
cp list-report.html report.html
SOFFICE=fake-soffice.bat sh "$wine_run" cmd /c to-pdf.bat report.html >out.txt 2>err.txt
code=$?
[ $code -eq 0 ] || fail "to-pdf.bat exited with $code: $(cat out.txt err.txt)"
head -c 5 report.pdf 2>/dev/null | grep -q '^%PDF-' || fail "to-pdf.bat made no report.pdf"
[ -e report.pdf.failed ] && fail "to-pdf.bat left report.pdf.failed after a PDF was made"
# soffice that exits with 0 and writes nothing: the script says so and exits with 1.
FAKE_EMPTY=1 SOFFICE=fake-soffice.bat sh "$wine_run" cmd /c to-pdf.bat report.html >out.txt 2>err.txt
code=$?
[ $code -eq 1 ] || fail "to-pdf.bat without a PDF exited with $code, expected 1"
[ -e report.pdf ] && fail "to-pdf.bat left the old report.pdf"
grep -q "no PDF made from report.html" report.pdf.failed 2>/dev/null ||
  fail "no report.pdf.failed naming the report: $(cat err.txt)"
sh "$wine_run" cmd /c to-pdf.bat >out.txt 2>err.txt
[ $? -eq 64 ] || fail "to-pdf.bat without a report did not exit with 64"
[ $failures -eq 0 ] || exit 1
echo "recipe calling-bat: ok"
