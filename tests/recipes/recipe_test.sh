#!/usr/bin/env bash
# Runs one recipe of examples/recipes as a user would and compares what it makes with the
# recipe's expected files byte for byte.
# Usage: recipe_test.sh CASE PROGRAM RECIPES_DIR WORK_DIR
set -u
case_name=$1
program=$2
recipes=$3
work=$4
rm -rf "$work"
mkdir -p "$work"
cd "$work" || exit 1
export BRINDALE=$program
. "$(dirname "$0")/../support/fail.sh"

# same FILE EXPECTED
same() {
  if [ ! -f "$1" ]; then
    fail "$1 was not made"
  elif ! cmp -s "$1" "$2"; then
    fail "$1 differs from $2"
    diff <(od -c "$2") <(od -c "$1") | head -20 >&2
  fi
}

# run_ok DATA TEMPLATE REPORT: the program writes the report and exits with 0.
run_ok() {
  "$program" "$1" "$2" "$3" - </dev/null
  local code=$?
  [ $code -eq 0 ] || fail "$program $1 $2 $3 - exited with $code"
}

# wait_for FILE SECONDS: a viewer runs on after the program has ended.
wait_for() {
  local i
  for ((i = 0; i < $2 * 10; i++)); do
    [ -e "$1" ] && return 0
    sleep 0.1
  done
  return 1
}

r=$recipes
case $case_name in
  page-per-record)
    run_ok "$r/page-per-record/cards-data.txt" "$r/page-per-record/cards.rtf" cards-report.rtf
    same cards-report.rtf "$r/page-per-record/expected/cards-report.rtf"
    ;;
  multi-line)
    run_ok "$r/multi-line/letter-data.txt" "$r/multi-line/letter.rtf" letter-report.rtf
    same letter-report.rtf "$r/multi-line/expected/letter-report.rtf"
    ;;
  optional-block)
    for data in with-discount without-discount; do
      run_ok "$r/optional-block/$data.txt" "$r/optional-block/notice.rtf" "notice-$data.rtf"
      same "notice-$data.rtf" "$r/optional-block/expected/notice-$data.rtf"
    done
    ;;
  table-row)
    run_ok "$r/table-row/prices-data.txt" "$r/table-row/prices.rtf" prices-report.rtf
    same prices-report.rtf "$r/table-row/expected/prices-report.rtf"
    # The template LibreOffice saved, repaired as the recipe says, then merged.
    "$(dirname "$program")/brindale-check" "$r/table-row/prices-lo.rtf" \
      "$r/table-row/prices-lo-data.txt" --fix prices-lo-fixed.rtf >fix.txt ||
      fail "brindale-check --fix exited with $?: $(cat fix.txt)"
    same prices-lo-fixed.rtf "$r/table-row/prices-lo-fixed.rtf"
    run_ok "$r/table-row/prices-lo-data.txt" "$r/table-row/prices-lo-fixed.rtf" prices-lo-report.rtf
    same prices-lo-report.rtf "$r/table-row/expected/prices-lo-report.rtf"
    ;;
  lists)
    run_ok "$r/lists/seminar-data.txt" "$r/lists/seminar.rtf" seminar-report.rtf
    same seminar-report.rtf "$r/lists/expected/seminar-report.rtf"
    ;;
  labels)
    run_ok "$r/labels/labels-data.txt" "$r/labels/labels.rtf" labels-report.rtf
    same labels-report.rtf "$r/labels/expected/labels-report.rtf"
    ;;
  letters)
    run_ok "$r/letters/letters-data.txt" "$r/letters/letters.rtf" letters-report.rtf
    same letters-report.rtf "$r/letters/expected/letters-report.rtf"
    ;;
  cyrillic-names)
    # As LibreOffice saves #ФИО#, no data line fills it; the Latin name is filled.
    for name in greeting-lo greeting; do
      run_ok "$r/cyrillic-names/$name-data.txt" "$r/cyrillic-names/$name.rtf" "$name-report.rtf"
      same "$name-report.rtf" "$r/cyrillic-names/expected/$name-report.rtf"
    done
    # A spreadsheet's Cyrillic columns, written under the names the template holds.
    bin=$(dirname "$program")
    "$bin/brindale-data" --param "ДАТА=03.01.2027" "$r/cyrillic-names/clients.csv" >/dev/null 2>err &&
      fail "brindale-data took a Cyrillic column without the template"
    grep -q -- "--template FILE writes" err || fail "brindale-data did not name --template: $(cat err)"
    "$bin/brindale-data" --template "$r/cyrillic-names/clients-lo.rtf" --param "ДАТА=03.01.2027" \
      "$r/cyrillic-names/clients.csv" >clients-data.txt 2>err ||
      fail "brindale-data exited with $?: $(cat err)"
    same clients-data.txt "$r/cyrillic-names/expected/clients-data.txt"
    "$bin/brindale-check" "$r/cyrillic-names/clients-lo.rtf" clients-data.txt >check.txt
    grep -q "0 errors, 0 warnings" check.txt || fail "brindale-check found: $(cat check.txt)"
    run_ok clients-data.txt "$r/cyrillic-names/clients-lo.rtf" clients-report.rtf
    same clients-report.rtf "$r/cyrillic-names/expected/clients-report.rtf"
    ;;
  pandoc)
    if ! command -v pandoc >/dev/null 2>&1; then
      echo "SKIPPED: pandoc is not installed; .ci/run installs it"
      exit 77
    fi
    sh "$r/pandoc/make-template.sh" "$r/pandoc/order.md" order.rtf || fail "make-template.sh exited with $?"
    [ "$(head -c 30 order.rtf)" = '{\rtf1\ansi\ansicpg1251\deff0{' ] ||
      fail "the template does not begin with the Cyrillic code page: $(head -c 30 order.rtf)"
    run_ok "$r/pandoc/order-data.txt" order.rtf order-report.rtf
    # The header row, three item rows and the totals row, with their values.
    [ "$(grep -o '\\row' order-report.rtf | wc -l)" = 5 ] || fail "the report has not 5 table rows"
    for value in "$(printf 'Папка «Дело»' | iconv -f UTF-8 -t CP1251)" 1015.00 5140.00 2024-117; do
      grep -qF -- "$value" order-report.rtf || fail "the report lacks the value $value"
    done
    grep -qF '#' order-report.rtf && fail "a directive is left in the report"
    # Without -s pandoc writes no {\rtf header: a plain template, merged as text.
    pandoc -f markdown -t rtf -o body.rtf "$r/pandoc/order.md"
    "$(dirname "$program")/brindale-check" body.rtf "$r/pandoc/order-data.txt" >check.txt
    grep -q '^body.rtf: plain template' check.txt ||
      fail "brindale-check does not call the RTF body without -s a plain template: $(cat check.txt)"
    grep -q '^body.rtf: warning: this is an RTF body without' check.txt ||
      fail "brindale-check does not warn of the RTF body without its header: $(cat check.txt)"
    ;;
  html)
    sh "$r/html/make-data.sh" 'Contacts & notes' <"$r/html/people.tsv" >people-data.txt ||
      fail "make-data.sh exited with $?"
    same people-data.txt "$r/html/expected/people-data.txt"
    run_ok people-data.txt "$r/html/people.html" people-report.html
    same people-report.html "$r/html/expected/people-report.html"
    ;;
  calling-sh)
    ex=$r/../examples
    out=$(sh "$r/calling/report.sh" "$r/../list-data.txt" "$r/../list.html" list.html 2>err)
    code=$?
    [ $code -eq 0 ] || fail "report.sh on the list example exited with $code: $(cat err)"
    [ "$out" = "report written: list.html" ] || fail "report.sh said: $out"
    same list.html "$r/../../tests/golden/list-report.html"
    sh "$r/calling/report.sh" "$r/../list-data.txt" missing.html report.html >out 2>err
    code=$?
    [ $code -eq 2 ] || fail "report.sh with a missing template exited with $code, expected 2"
    grep -q "Template file not open" err || fail "no engine message on standard error: $(cat err)"
    grep -q "exit code 2" err || fail "report.sh did not name the exit code: $(cat err)"
    sh "$r/calling/report.sh" only-one >out 2>err
    code=$?
    [ $code -eq 64 ] || fail "report.sh with one argument exited with $code, expected 64"
    ;;
  many)
    sh "$r/many/many-reports.sh" "$r/../list.html" out "$r"/many/data/*.txt 2>err
    code=$?
    [ $code -eq 0 ] || fail "many-reports.sh exited with $code: $(cat err)"
    for n in 1 2 3; do
      same "out/branch-$n.html" "$r/many/expected/branch-$n.html"
    done
    printf '|1000:X:y\r\n' >broken.txt
    JOBS=2 sh "$r/many/many-reports.sh" "$r/../list.html" out2 broken.txt "$r"/many/data/*.txt 2>err
    code=$?
    [ $code -eq 1 ] || fail "many-reports.sh with a broken data file exited with $code, expected 1"
    grep -q "broken.txt: exit code 5" err || fail "the failed run was not named: $(cat err)"
    same out2/branch-2.html "$r/many/expected/branch-2.html"
    [ -e out2/broken.html ] && fail "the partial report of the failed run was left"
    # A run that fails before it opens the report leaves the file of that name alone.
    printf 'kept' >out2/missing.html
    sh "$r/many/many-reports.sh" "$r/../list.html" out2 missing.txt 2>err
    [ "$(cat out2/missing.html)" = kept ] || fail "a file the failed run never opened was removed"
    ;;
  bands)
    # The recipe's three commands: the spreadsheet's CSV to data, a check, the report.
    bin=$(dirname "$program")
    "$bin/brindale-data" --param "TITLE=Orders by city" --group-by city --sum qty --sum sum \
      "$r/bands/orders.csv" >orders-data.txt 2>err || fail "brindale-data exited with $?: $(cat err)"
    same orders-data.txt "$r/bands/expected/orders-data.txt"
    "$bin/brindale-check" "$r/bands/orders.rtf" orders-data.txt >check.txt
    code=$?
    [ $code -eq 0 ] || fail "brindale-check exited with $code: $(cat check.txt)"
    grep -q "0 errors, 0 warnings" check.txt || fail "brindale-check found: $(cat check.txt)"
    run_ok orders-data.txt "$r/bands/orders.rtf" orders-report.rtf
    same orders-report.rtf "$r/bands/expected/orders-report.rtf"
    ;;
  pdf-check)
    # A converter that exits with 0 and writes nothing, as soffice does when its profile is busy.
    printf '#!/bin/sh\nexit 0\n' >fake-soffice
    chmod +x fake-soffice
    cp "$r/../../tests/golden/invoice-report.rtf" invoice.rtf
    SOFFICE=$PWD/fake-soffice sh "$r/pdf/to-pdf.sh" invoice.rtf 2>err
    code=$?
    [ $code -eq 1 ] || fail "to-pdf.sh with a converter that writes nothing exited with $code"
    [ -s invoice.pdf.failed ] || fail "to-pdf.sh left no invoice.pdf.failed"
    [ -e invoice.pdf ] && fail "to-pdf.sh left an invoice.pdf"
    # As Brindale's viewer the failure shows only in the .failed file: the program's own run
    # succeeded and it does not wait for the viewer.
    export SOFFICE=$PWD/fake-soffice
    "$program" "$r/../invoice-data.txt" "$r/../invoice.rtf" "$PWD/viewed.rtf" "$r/pdf/to-pdf.sh" </dev/null
    code=$?
    [ $code -eq 0 ] || fail "brindale with to-pdf.sh as its viewer exited with $code"
    wait_for viewed.pdf.failed 30 || fail "to-pdf.sh as the viewer left no viewed.pdf.failed"
    ;;
  pdf)
    if ! command -v soffice >/dev/null 2>&1; then
      echo "SKIPPED: soffice (LibreOffice) is not installed; .ci/run installs libreoffice-writer-nogui"
      exit 77
    fi
    "$program" "$r/../invoice-data.txt" "$r/../invoice.rtf" "$PWD/invoice.rtf" "$r/pdf/to-pdf.sh" </dev/null
    code=$?
    [ $code -eq 0 ] || fail "brindale with to-pdf.sh as its viewer exited with $code"
    wait_for invoice.pdf 120 || fail "no invoice.pdf after 120 s: $(cat invoice.pdf.failed 2>/dev/null)"
    # The viewer may still be writing when the file appears.
    for ((i = 0; i < 100; i++)); do
      [ "$(tail -c 6 invoice.pdf 2>/dev/null | tr -d '\n')" = "%%EOF" ] && break
      sleep 0.1
    done
    [ "$(head -c 5 invoice.pdf)" = "%PDF-" ] || fail "invoice.pdf is no PDF"
    ;;
  *)
    echo "unknown case $case_name" >&2
    exit 2
    ;;
esac
[ $failures -eq 0 ] || exit 1
echo "recipe $case_name: ok"
