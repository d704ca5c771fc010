#!/bin/sh
# Runs a Windows program under Wine the way the Windows tests expect: a Russian locale (ANSI code
# page 1251, OEM code page 866), no Wine debug output, and the test run's own Wine prefix.
#   BRINDALE_WINEPREFIX  the prefix (default: one per user under the temporary folder)
#   BRINDALE_WINE_LOCALE the locale (default ru_RU.UTF-8; the box tests use en_US.UTF-8, where
#                        the buttons answer to Y, N and C)
set -e
WINEPREFIX=${BRINDALE_WINEPREFIX:-${TMPDIR:-/tmp}/brindale-wine-$(id -u)}
LANG=${BRINDALE_WINE_LOCALE:-ru_RU.UTF-8}
LC_ALL=$LANG
WINEDEBUG=-all
# No Mono or Gecko installer prompts while a prefix is made.
WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}
export WINEPREFIX LANG LC_ALL WINEDEBUG WINEDLLOVERRIDES
exec wine "$@"
