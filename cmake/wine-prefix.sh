#!/bin/sh
# The Wine prefix of one Windows test run: "make DIR" removes DIR and makes it anew, "end DIR"
# stops its Wine server, so no Wine process outlives the run.
set -e
action=$1
prefix=$2
here=$(cd "$(dirname "$0")" && pwd)
if [ -d "$prefix" ]; then
  WINEPREFIX=$prefix wineserver -k 2>/dev/null || true
fi
case "$action" in
  make)
    rm -rf "$prefix"
    mkdir -p "$(dirname "$prefix")"
    BRINDALE_WINEPREFIX=$prefix "$here/wine-run.sh" wineboot -i >/dev/null 2>&1
    # Without a window manager (Xvfb) Wine draws the boxes' frames and captions itself.
    BRINDALE_WINEPREFIX=$prefix "$here/wine-run.sh" reg add 'HKCU\Software\Wine\X11 Driver' \
      /v Decorated /d N /f >/dev/null 2>&1
    WINEPREFIX=$prefix wineserver -w
    [ -f "$prefix/system.reg" ] || { echo "no Wine prefix made in $prefix" >&2; exit 1; }
    echo "Wine prefix $prefix ready"
    ;;
  end) ;;
  *) echo "usage: $0 make|end PREFIX" >&2; exit 2 ;;
esac
