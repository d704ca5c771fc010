#!/bin/sh
# Usage: make-template.sh MARKDOWN TEMPLATE
# Writes an RTF template from markdown with pandoc. -s makes a whole document: without it pandoc
# writes only the body, with no {\rtf header, and Brindale merges it as plain text. pandoc's
# fonts declare no character set, so the data's Windows-1251 bytes would show as Western
# letters: the sed line gives the document the Cyrillic code page.
set -e
pandoc -s -f markdown -t rtf -o "$2" "$1"
sed '1s/^{\\rtf1\\ansi\\deff0/{\\rtf1\\ansi\\ansicpg1251\\deff0/' "$2" >"$2.tmp"
mv "$2.tmp" "$2"
