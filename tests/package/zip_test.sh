#!/bin/sh
# Builds the Windows zip of this build and checks that it holds the programs, the
# documentation and the examples.
# Usage: zip_test.sh CPACK CPACK_CONFIG CMAKE WORK_DIR PROGRAM...
set -u
cpack=$1
config=$2
cmake=$3
work=$4
shift 4
rm -rf "$work"
mkdir -p "$work"
cd "$work" || exit 1
"$cpack" -G ZIP --config "$config" -B "$work/out" >cpack.log 2>&1 || {
  cat cpack.log >&2
  echo "FAIL: cpack -G ZIP failed" >&2
  exit 1
}
set -- "$@" README.md docs/recipes.md docs/images/invoice.png examples/invoice.rtf \
  examples/recipes/calling/report.bat examples/recipes/bands/orders.csv \
  examples/recipes/pdf/to-pdf.bat examples/recipes/many/many-reports.bat \
  docs/brindale.1 docs/brindale.1.txt docs/brindale-check.1 docs/brindale-check.1.txt \
  docs/brindale-data.1 docs/brindale-data.1.txt
zip=$(ls "$work"/out/brindale-*.zip 2>/dev/null | head -n 1)
[ -n "$zip" ] || { echo "FAIL: no brindale-*.zip in $work/out" >&2; exit 1; }
"$cmake" -E tar tf "$zip" >listing.txt || { echo "FAIL: cannot list $zip" >&2; exit 1; }
failures=0
for name in "$@"; do
  grep -q "^brindale-[^/]*/$name\$" listing.txt || {
    echo "FAIL: $name is not in ${zip##*/}" >&2
    failures=$((failures + 1))
  }
done
[ $failures -eq 0 ] || { cat listing.txt >&2; exit 1; }
echo "package: ${zip##*/} holds $*"
