#!/bin/sh
# A viewer for Brindale that turns the report into a PDF beside it instead of opening it:
#   brindale data.txt invoice.rtf out/invoice.rtf /full/path/to/to-pdf.sh
# writes out/invoice.pdf. Brindale starts its viewer and does not wait for it, so its exit code
# cannot tell whether the PDF was made: this script checks the PDF itself and, when it fails,
# says why on standard error and in out/invoice.pdf.failed. It can also be run on its own:
#   to-pdf.sh out/invoice.rtf && echo done
# SOFFICE names the LibreOffice program (default: soffice).
set -u
if [ $# -ne 1 ]; then
  echo "usage: to-pdf.sh REPORT" >&2
  exit 64
fi
report=$1
dir=$(dirname "$report")
base=$(basename "$report")
pdf="$dir/${base%.*}.pdf"
rm -f "$pdf" "$pdf.failed"

fail() {
  echo "to-pdf.sh: $*" | tee "$pdf.failed" >&2
  exit 1
}

[ -f "$report" ] || fail "no report $report"
# A profile of its own: LibreOffice refuses to convert while another instance, such as an open
# word processor, holds the user's profile, and it still exits with 0.
profile=$(mktemp -d "${TMPDIR:-/tmp}/to-pdf.XXXXXX") || fail "cannot make a profile folder"
trap 'rm -rf "$profile"' EXIT
# HTML is read into Writer itself: its web view exports blank pages.
set --
case $base in
  *.htm | *.html | *.HTM | *.HTML) set -- "--infilter=HTML (StarWriter)" ;;
esac
limit=
command -v timeout >/dev/null 2>&1 && limit="timeout 300"
$limit "${SOFFICE:-soffice}" "-env:UserInstallation=file://$profile" --headless "$@" \
  --convert-to pdf:writer_pdf_Export --outdir "$dir" "$report" >"$profile/log" 2>&1
code=$?
# soffice can exit with 0 without writing anything, so only the file counts.
if [ ! -s "$pdf" ] || [ "$(head -c 5 "$pdf")" != "%PDF-" ]; then
  fail "no PDF made from $report (soffice exit code $code): $(tr '\n' ' ' <"$profile/log")"
fi
