#!/bin/sh
# Turns a tab-separated file (name, company, note) into a Brindale data file for people.html.
# Brindale copies values into a plain template as they are, so the producer escapes them for
# HTML: & first, then < and >. The vertical bar is written as &#124; so that no value can hold
# a field prefix such as |1: and end early.
# Usage: make-data.sh TITLE < people.tsv > people-data.txt
set -eu
escape() {
  sed -e 's/&/\&amp;/g' -e 's/</\&lt;/g' -e 's/>/\&gt;/g' -e 's/|/\&#124;/g'
}
printf '|0:TITLE:%s\n' "$(printf '%s\n' "$1" | escape)"
t=$(printf '\t')
escape | sed -e "s/^\([^$t]*\)$t\([^$t]*\)$t\(.*\)\$/|1:NAME:\1|1:COMPANY:\2|1:NOTE:\3/"
