#!/bin/sh
# Runs one Windows program under Wine for CTest: quiet, and in the prefix that
# scripts/test.sh prepared (WINEPREFIX from the environment, else Wine's default).
#
# Wine starts its long-lived helper processes (services, the desktop's
# explorer, ...) from whichever program first needs them, and they inherit
# that program's standard output and error. Were those CTest's pipe, the test
# would never reach its end of file and would time out after passing. So the
# program writes to a file, which such a helper may keep open harmlessly, and
# the file is passed on once the program has ended.
WINEDEBUG=-all
export WINEDEBUG
cikti=$(mktemp) || exit 1
trap 'rm -f "$cikti"' EXIT
wine "$@" >"$cikti" 2>&1
rc=$?
cat "$cikti"
exit $rc
