#!/bin/sh
# Renders the example reports to the PNG pictures in docs/images/, as LibreOffice prints them.
# Usage: docs/render-examples.sh [PROGRAM]    (default: build/brindale; run from anywhere)
# Needs soffice (Debian: libreoffice-writer-nogui) and pdftoppm (poppler-utils). Look at the
# pictures after a change: the tables line up, Cyrillic reads, page 2 starts on a new page.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
program=${1:-$root/build/brindale}
for tool in soffice pdftoppm; do
  command -v $tool >/dev/null 2>&1 || { echo "render-examples.sh: $tool is missing" >&2; exit 1; }
done
work=$(mktemp -d "${TMPDIR:-/tmp}/render.XXXXXX")
trap 'rm -rf "$work"' EXIT
out=$root/docs/images
mkdir -p "$out"

# report DATA TEMPLATE REPORT
report() {
  "$program" "$root/examples/$1" "$root/examples/$2" "$work/$3" - </dev/null
  "$root/examples/recipes/pdf/to-pdf.sh" "$work/$3"
}
# picture PDF PAGE NAME HEIGHT: page PAGE at 80 dpi, cut to HEIGHT pixels from the top.
picture() {
  pdftoppm -png -r 80 -f "$2" -l "$2" -x 0 -y 0 -W 662 -H "$4" -singlefile "$work/$1" "$out/$3"
}

report invoice-data.txt invoice.rtf invoice-report.rtf
report list-data.txt list.html list-report.html
report stock-data.txt stock.rtf stock-report.rtf
picture invoice-report.pdf 1 invoice 380
picture list-report.pdf 1 list 210
picture stock-report.pdf 1 stock-page1 320
picture stock-report.pdf 2 stock-page2 320
ls -l "$out"
