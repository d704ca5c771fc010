#!/usr/bin/env bash
# Templates that LibreOffice saved (tests/check/cases/lo_*), repaired with brindale-check --fix,
# merged with brindale and opened in LibreOffice again: every value stands in its own cell or
# paragraph, every row has the cells of the data row, and the paragraph after an empty block has
# its own formatting. The same checks fail on the reports of the templates as saved, so they do
# see the faults.
# Usage: fix_test.sh BRINDALE BRINDALE_CHECK SOURCE_DIR WORK_DIR
# Exit code 77 (skipped) when LibreOffice or poppler-utils are missing.
set -u
here=$(cd "$(dirname "$0")" && pwd)
program=$1
checker=$2
src=$3
work=$4
for tool in soffice pdftotext pdffonts pdftoppm convert; do
  if ! command -v $tool >/dev/null 2>&1; then
    echo "SKIPPED: $tool is not installed (Debian: libreoffice-writer-nogui, poppler-utils," \
      "imagemagick; .ci/run installs them), so no repaired report was opened in a word processor"
    exit 77
  fi
done
rm -rf "$work"
mkdir -p "$work/reports" "$work/text" "$work/pdf"
cd "$work" || exit 1
cases=$src/tests/check/cases
. "$here/../support/fail.sh"

# case NAME CHECK_EXIT: checks the template as saved, repairs it and merges both.
case_run() {
  local name=$1 want=$2 dir=$cases/lo_$1
  "$checker" "$dir/template.rtf" "$dir/data.txt" >"$name-check.txt"
  local got=$?
  [ $got -eq "$want" ] || fail "$name: brindale-check exited with $got before the repair, expected $want"
  "$checker" "$dir/template.rtf" "$dir/data.txt" --fix "$name-fixed.rtf" >"$name-fix.txt"
  got=$?
  [ $got -lt 2 ] || fail "$name: brindale-check --fix exited with $got: $(cat "$name-fix.txt")"
  "$program" "$dir/data.txt" "$name-fixed.rtf" "reports/$name.rtf" - </dev/null ||
    fail "$name: brindale exited with $? on the repaired template"
  "$program" "$dir/data.txt" "$dir/template.rtf" "reports/saved-$name.rtf" - </dev/null ||
    fail "$name: brindale exited with $? on the template as saved"
}
case_run invoice_totals 1
case_run invoice_no_totals 1
case_run optional_block 1
case_run names 1
case_run correct 0
case_run letters 1
# The optional block with its record: written once, in its own formatting.
sed '/SENDER/i |2:OPT:A discount of 10% on your next order' "$cases/lo_optional_block/data.txt" \
  >with-block.txt
"$program" with-block.txt optional_block-fixed.rtf reports/with-block.rtf - </dev/null ||
  fail "with-block: brindale exited with $?"

office() {
  timeout 240 soffice "-env:UserInstallation=file://$work/profile" --headless "$@" >>office.log 2>&1 ||
    fail "soffice $* exited with $?: $(cat office.log)"
}
office --convert-to 'txt:Text (encoded):UTF8' --outdir text reports/*.rtf
office --convert-to pdf:writer_pdf_Export --outdir pdf reports/*.rtf

# rows REPORT "v1 v2 ...|v1 v2 ...": each row's values (first words, each one unique in the
# report) stand on one line, and each in the column of the first row's value: its left or its
# right edge where the first row has it.
rows() {
  pdftotext -bbox "pdf/$1.pdf" - 2>/dev/null | awk -v rows="$2" '
    /<word / {
      match($0, /xMin="[0-9.]+"/); x0[n] = substr($0, RSTART + 6, RLENGTH - 7) + 0
      match($0, /xMax="[0-9.]+"/); x1[n] = substr($0, RSTART + 6, RLENGTH - 7) + 0
      match($0, /yMin="[0-9.]+"/); y[n] = substr($0, RSTART + 6, RLENGTH - 7) + 0
      t = $0; sub(/^.*">/, "", t); sub(/<\/word>.*$/, "", t); w[n++] = t
    }
    function off(a, b) { return a - b > 2 || b - a > 2 }
    END {
      bad = 0
      nr = split(rows, R, "|")
      for (r = 1; r <= nr; r++) {
        nc = split(R[r], C, " ")
        for (c = 1; c <= nc; c++) {
          for (i = 0; i < n && w[i] != C[c]; i++) {}
          if (i == n) { print "row " r ": " C[c] " is not shown"; bad = 1; continue }
          X0[r, c] = x0[i]; X1[r, c] = x1[i]; Y[r, c] = y[i]
          if (c > 1 && off(Y[r, c], Y[r, 1])) { print "row " r ": " C[c] " is not on the row'"'"'s line"; bad = 1 }
          if (r > 1 && off(X0[r, c], X0[1, c]) && off(X1[r, c], X1[1, c])) {
            print "row " r ": " C[c] " is not in the column of " c; bad = 1
          }
        }
      }
      exit bad
    }'
}
# lines REPORT LINE...: LibreOffice's text of the report holds these lines, in this order.
lines() {
  local report=$1 at=0 line
  shift
  for line in "$@"; do
    local n
    n=$(tail -n +$((at + 1)) "text/$report.txt" | sed 's/^\xEF\xBB\xBF//' | grep -nxF -- "$line" | head -1 | cut -d: -f1)
    [ -n "$n" ] || { echo "\"$line\" is not shown (after line $at)"; return 1; }
    at=$((at + n))
  done
}
# plain REPORT: no italic font and no yellow on the first page.
plain() {
  if pdffonts "pdf/$1.pdf" 2>/dev/null | grep -qiE 'italic|oblique'; then
    echo "italic text is shown"
    return 1
  fi
  pdftoppm -png -r 30 -f 1 -l 1 "pdf/$1.pdf" "page-$1" || return 1
  local yellow
  yellow=$(convert "page-$1-1.png" -fuzz 15% -fill black +opaque yellow -fill white -opaque yellow \
    -format '%[fx:mean>0]' info:)
  [ "$yellow" = 0 ] || { echo "a yellow background is shown"; return 1; }
}

invoice="1 Paper 10 320.00 3200.00|2 Ballpoint 50 18.50 925.00|3 Folder 7 145.00 1015.00"
# expect NAME CHECK...: the repaired report passes each check, the saved one fails one.
expect() {
  local name=$1 failed=0 why
  shift
  for check in "$@"; do
    why=$(eval "$check ${name}" 2>&1) || fail "$name: $why"
    eval "$check saved-${name}" >/dev/null 2>&1 || failed=1
  done
  [ $failed -eq 1 ] || [ "$name" = correct ] ||
    fail "$name: the report of the template as saved passes the checks, so they see nothing"
}
table() { rows "$1" "$invoice"; }
totals() { lines "$1" "Total" "5140.00" "Payable within 14 days."; }
no_totals() { lines "$1" "Total: 5140.00"; }
letter() { lines "$1" "Dear Ms Smith," "thank you for your order of 05.03.2024." "Yours sincerely," "Brindale Supplies"; }
names() { lines "$1" "Delivery note DN-7" "Customer: Smith Ltd" "Note: Leave at the door" && rows "$1" "Paper 10|Pens 50"; }
rooms() { lines "$1" "Rooms" "Ann, room 101" "Bob, room 102" "2 people"; }
# letters REPORT: a cover page and a page per letter, each letter's address whole at the top of
# its page, where the cover's first line stands (no empty line above it).
letters() {
  local report=$1 pages top first
  pages=$(pdftotext -bbox "pdf/$report.pdf" - 2>/dev/null | grep -c '<page ')
  [ "$pages" = 3 ] || { echo "$pages pages, not a cover and a page for each of 2 letters"; return 1; }
  top=$(pdftotext -f 1 -l 1 -bbox "pdf/$report.pdf" - | grep -m1 '<word ' | sed 's/.*yMin="\([0-9.]*\)".*/\1/')
  for page in "2 Ladoga 191025" "3 Volga 443001"; do
    set -- $page
    pdftotext -f "$1" -l "$1" "pdf/$report.pdf" - | grep -q "$3" ||
      { echo "page $1 lacks the last line of its address"; return 1; }
    first=$(pdftotext -f "$1" -l "$1" -bbox "pdf/$report.pdf" - | grep -m1 '<word ')
    case $first in *">$2<"*) ;; *) echo "page $1 does not begin with $2"; return 1 ;; esac
    awk -v a="$top" -v b="$(echo "$first" | sed 's/.*yMin="\([0-9.]*\)".*/\1/')" \
      'BEGIN { exit (a - b > 2 || b - a > 2) }' || { echo "page $1 begins lower than the cover"; return 1; }
  done
}
expect invoice_totals table totals
expect invoice_no_totals table no_totals
expect optional_block letter plain
expect names names
expect correct rooms
expect letters letters
why=$(lines with-block "thank you for your order of 05.03.2024." "A discount of 10% on your next order" \
  "Yours sincerely,") || fail "with-block: $why"
[ "$(grep -c 'A discount' text/with-block.txt)" = 1 ] || fail "with-block: the block is not written once"

if [ $failures -ne 0 ]; then
  echo "The reports are in $work/reports, LibreOffice's text in $work/text, its PDF in $work/pdf." >&2
  exit 1
fi
echo "fix: every repaired template's report reads as expected in LibreOffice"
