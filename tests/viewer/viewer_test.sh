#!/usr/bin/env bash
# Opens every example report in LibreOffice, as a user would, and checks what it shows: the
# expected values (Cyrillic included), the page counts, and no directive, data escape, raw RTF
# or marker byte left over.
# Usage: viewer_test.sh PROGRAM SOURCE_DIR WORK_DIR
# Exit code 77 (skipped) when LibreOffice or pdfinfo is missing.
set -u
program=$1
src=$2
work=$3
for tool in soffice pdfinfo pdftotext; do
  if ! command -v $tool >/dev/null 2>&1; then
    echo "SKIPPED: $tool is not installed (Debian: libreoffice-writer-nogui, poppler-utils;" \
      ".ci/run installs them), so no report was opened in a word processor"
    exit 77
  fi
done
rm -rf "$work"
mkdir -p "$work/reports" "$work/text" "$work/pdf"
cd "$work" || exit 1
ex=$src/examples
r=$ex/recipes
. "$(dirname "$0")/../support/fail.sh"

# report DATA TEMPLATE NAME
report() {
  "$program" "$1" "$2" "reports/$3" - </dev/null || fail "$3: the program exited with $?"
}
report "$ex/invoice-data.txt" "$ex/invoice.rtf" invoice-report.rtf
report "$ex/list-data.txt" "$ex/list.html" list-report.html
report "$ex/stock-data.txt" "$ex/stock.rtf" stock-report.rtf
report "$r/page-per-record/cards-data.txt" "$r/page-per-record/cards.rtf" cards-report.rtf
report "$r/multi-line/letter-data.txt" "$r/multi-line/letter.rtf" letter-report.rtf
report "$r/optional-block/with-discount.txt" "$r/optional-block/notice.rtf" notice-with-discount.rtf
report "$r/optional-block/without-discount.txt" "$r/optional-block/notice.rtf" notice-without-discount.rtf
report "$r/table-row/prices-data.txt" "$r/table-row/prices.rtf" prices-report.rtf
report "$r/table-row/prices-lo-data.txt" "$r/table-row/prices-lo-fixed.rtf" prices-lo-report.rtf
report "$r/lists/seminar-data.txt" "$r/lists/seminar.rtf" seminar-report.rtf
report "$r/labels/labels-data.txt" "$r/labels/labels.rtf" labels-report.rtf
report "$r/letters/letters-data.txt" "$r/letters/letters.rtf" letters-report.rtf
report "$r/cyrillic-names/greeting-data.txt" "$r/cyrillic-names/greeting.rtf" greeting-report.rtf
report "$r/cyrillic-names/greeting-lo-data.txt" "$r/cyrillic-names/greeting-lo.rtf" greeting-lo-report.rtf
report "$r/cyrillic-names/expected/clients-data.txt" "$r/cyrillic-names/clients-lo.rtf" clients-report.rtf
sh "$r/html/make-data.sh" 'Contacts & notes' <"$r/html/people.tsv" >people-data.txt
report people-data.txt "$r/html/people.html" people-report.html

# One LibreOffice run per output format, with a profile of its own; bounded in time.
office() {
  timeout 240 soffice "-env:UserInstallation=file://$work/profile" --headless "$@" >>office.log 2>&1 ||
    fail "soffice $* exited with $?: $(cat office.log)"
}
office --convert-to 'txt:Text (encoded):UTF8' --outdir text reports/*
office --convert-to pdf:writer_pdf_Export --outdir pdf reports/*.rtf

for expected in "$src"/tests/viewer/expected/*.txt; do
  name=$(basename "$expected" .txt)
  text=text/${name%.*}.txt
  if [ ! -s "$text" ]; then
    fail "$name: LibreOffice made no text"
    continue
  fi
  if LC_ALL=C grep -q $'[\x02\x03]' "reports/$name" "$text"; then
    fail "$name: a marker byte (0x02 or 0x03) is left in the report"
  fi
  leftover=$(grep -noE '#[A-Za-z_][A-Za-z0-9_]*#|\$\$|\|EOL:|\|EOP:|\\'"'"'|\{\\|\\par|\\cell' "$text")
  [ -z "$leftover" ] || fail "$name: leftover directive, escape or RTF in the text: $leftover"
  while IFS= read -r line; do
    case $line in
      '' | '# '*) ;;
      'pages '*)
        pages=$(pdfinfo "pdf/${name%.*}.pdf" 2>/dev/null | sed -n 's/^Pages: *//p')
        [ "$pages" = "${line#pages }" ] || fail "$name: ${pages:-no} pages, expected ${line#pages }"
        ;;
      'on page '*)
        # "on page N: TEXT": TEXT is printed on page N of the PDF.
        rest=${line#on page }
        page=${rest%%:*}
        want=${rest#*: }
        pdftotext -layout -f "$page" -l "$page" "pdf/${name%.*}.pdf" - 2>/dev/null | grep -qF -- "$want" ||
          fail "$name: page $page does not show \"$want\""
        ;;
      '!'*) grep -qF -- "${line#!}" "$text" && fail "$name: shows \"${line#!}\"" ;;
      *) grep -qF -- "$line" "$text" || fail "$name: does not show \"$line\"" ;;
    esac
  done <"$expected"
done
if [ $failures -ne 0 ]; then
  echo "The reports are in $work/reports, LibreOffice's text in $work/text." >&2
  exit 1
fi
echo "viewer: every example report reads as expected in LibreOffice"
