#!/usr/bin/env bash
# Builds the Debian package of this build, unpacks it into a scratch root (dpkg -x) and runs
# the installed program on the installed examples: the reports must match the golden copies.
# Usage: deb_test.sh CPACK CPACK_CONFIG SOURCE_DIR WORK_DIR
# Exit code 77 (skipped) when dpkg-deb is missing.
set -u
cpack=$1
config=$2
src=$3
work=$4
if ! command -v dpkg-deb >/dev/null 2>&1; then
  echo "SKIPPED: dpkg-deb is not installed, so no Debian package can be built or unpacked"
  exit 77
fi
rm -rf "$work"
mkdir -p "$work/root"
cd "$work" || exit 1
. "$(dirname "$0")/../support/fail.sh"

"$cpack" -G DEB --config "$config" -B "$work/out" >cpack.log 2>&1 || {
  cat cpack.log >&2
  echo "FAIL: cpack -G DEB exited with $?" >&2
  exit 1
}
debs=("$work"/out/brindale_*.deb)
[ -f "${debs[0]}" ] || { echo "FAIL: no brindale_*.deb in $work/out" >&2; exit 1; }
dpkg-deb -x "${debs[0]}" root || { echo "FAIL: dpkg-deb -x failed" >&2; exit 1; }
dpkg-deb -f "${debs[0]}" Package Version Depends

root=$work/root
[ -x "$root/usr/bin/brindale" ] || fail "no usr/bin/brindale in the package"
for page in brindale brindale-check brindale-data; do
  gzip -t "$root/usr/share/man/man1/$page.1.gz" 2>/dev/null || fail "no man page $page.1.gz"
  # The README's links to the man pages hold in the installed documentation too.
  [ -f "$root/usr/share/doc/brindale/docs/$page.1" ] || fail "no docs/$page.1 beside the README"
  grep -q '^NAME' "$root/usr/share/doc/brindale/docs/$page.1.txt" 2>/dev/null ||
    fail "no docs/$page.1.txt beside the README"
  # Text a plain editor shows as it is: printable ASCII and line ends, no overstrikes.
  [ "$(LC_ALL=C tr -d '\n -~' <"$root/usr/share/doc/brindale/docs/$page.1.txt" | wc -c)" -eq 0 ] ||
    fail "docs/$page.1.txt holds bytes other than printable ASCII and line ends"
done
[ -f "$root/usr/share/doc/brindale/README.md" ] || fail "no README.md in usr/share/doc/brindale"
head -n 1 "$root/usr/share/doc/brindale/copyright" 2>/dev/null | grep -q '^Format: ' ||
  fail "no copyright file in usr/share/doc/brindale"
ex=$root/usr/share/doc/brindale/examples
for pair in invoice-data.txt:invoice.rtf:invoice-report.rtf list-data.txt:list.html:list-report.html \
  stock-data.txt:stock.rtf:stock-report.rtf; do
  IFS=: read -r data template report <<<"$pair"
  "$root/usr/bin/brindale" "$ex/$data" "$ex/$template" "$report" - </dev/null
  code=$?
  if [ $code -ne 0 ]; then
    fail "the installed brindale exited with $code on $template"
  elif ! cmp -s "$report" "$src/tests/golden/$report"; then
    fail "$report from the installed program differs from tests/golden/$report"
  fi
done
# The checker is packaged with it and reads the installed examples.
"$root/usr/bin/brindale-check" "$ex/invoice.rtf" "$ex/invoice-data.txt" >check.txt 2>&1
code=$?
[ $code -eq 0 ] || fail "the installed brindale-check exited with $code: $(cat check.txt)"
# brindale-data is packaged with it: the bands recipe's CSV to data, clean for the checker.
"$root/usr/bin/brindale-data" --param "TITLE=Orders by city" --group-by city --sum qty --sum sum \
  "$ex/recipes/bands/orders.csv" >orders-data.txt 2>err.txt ||
  fail "the installed brindale-data exited with $?: $(cat err.txt)"
cmp -s orders-data.txt "$ex/recipes/bands/expected/orders-data.txt" ||
  fail "the installed brindale-data wrote another data file than the recipe's"
# The usage text reaches a user of the installed program too.
"$root/usr/bin/brindale" 2>usage.txt
code=$?
[ $code -eq 64 ] || fail "the installed brindale without arguments exited with $code, expected 64"
grep -q "brindale.exe  dat.txt  pic.rtf  rep.rtf" usage.txt || fail "no usage text: $(cat usage.txt)"
[ $failures -eq 0 ] || exit 1
echo "package: ${debs[0]##*/} installs and runs the examples"
