#!/bin/sh
# Makes the CSV files of this folder from orders.fods with LibreOffice Calc, as a user exports
# them: separator ',' (44), text in '"' (34), the character set (76 UTF-8, 34 Windows-1251,
# 30 CP866), and "save cell content as shown" (token 9) true, which keeps "1234.00" as it is
# shown; orders-1251-raw.csv is the same export with token 9 false, which writes "1234".
# Usage: make-csv.sh (in this folder; needs soffice)
set -eu
cd "$(dirname "$0")"
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
export_csv() { # NAME CHARSET AS_SHOWN
  soffice "-env:UserInstallation=file://$out/profile-$1" --headless \
    --convert-to "csv:Text - txt - csv (StarCalc):44,34,$2,1,,0,false,true,$3" \
    --outdir "$out/$1" orders.fods >/dev/null
  mv "$out/$1/orders.csv" "orders-$1.csv"
}
export_csv utf8 76 true
export_csv 1251 34 true
export_csv 866 30 true
export_csv 1251-raw 34 false
