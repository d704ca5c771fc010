#!/bin/sh
# Makes one report without opening it and says what happened, from Brindale's exit code.
# Usage: report.sh DATA TEMPLATE REPORT     (BRINDALE names the program; default: brindale)
if [ $# -ne 3 ]; then
  echo "usage: report.sh DATA TEMPLATE REPORT" >&2
  exit 64
fi
"${BRINDALE:-brindale}" "$1" "$2" "$3" -
code=$?
case $code in
  0) echo "report written: $3" ;;
  1 | 2) echo "cannot read the data file or the template (exit code $code)" >&2 ;;
  3 | 6) echo "cannot write $3 (exit code $code); is it open elsewhere?" >&2 ;;
  5 | 7) echo "check the data file and the template with brindale-check (exit code $code)" >&2 ;;
  *) echo "report failed with exit code $code" >&2 ;;
esac
exit $code
