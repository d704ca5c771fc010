#!/bin/sh
# The Windows suite as one test of the native build: cross-builds build-windows and runs its tests
# under Wine (cmake --workflow --preset windows). Skipped, saying why, where the cross-compiler,
# Wine, GoogleTest's source or the locales are missing; failed instead where the caller needs it
# to run (BRINDALE_WINDOWS_SUITE=required, as .ci/run does), so a lost install step shows.
#
#   windows_suite.sh SOURCE_DIR CMAKE
skip() {
  if [ "${BRINDALE_WINDOWS_SUITE:-}" = required ]; then
    echo "FAIL: Windows suite required but not run: $*"
    exit 1
  fi
  echo "SKIPPED: Windows suite not run: $*"
  exit 77
}
source_dir=$1
cmake=$2
missing=
for tool in x86_64-w64-mingw32-gcc-posix x86_64-w64-mingw32-g++-posix wine wineserver; do
  command -v "$tool" >/dev/null 2>&1 || missing="$missing $tool"
done
[ -f /usr/src/googletest/CMakeLists.txt ] || missing="$missing /usr/src/googletest"
[ -n "$missing" ] && skip "missing$missing (Debian: apt-get install g++-mingw-w64-x86-64 wine wine64 googletest; .ci/run installs them)"
for name in ru_RU en_US; do
  locale -a 2>/dev/null | grep -qi "^$name\.utf-\?8$" ||
    skip "the locale $name.UTF-8 is not generated (see .ci/run)"
done
cd "$source_dir" || exit 1
exec "$cmake" --workflow --preset windows
