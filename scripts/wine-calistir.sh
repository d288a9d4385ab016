#!/bin/sh
# Runs one Windows program under Wine for CTest: quiet, and in the prefix that
# scripts/test.sh prepared (WINEPREFIX from the environment, else Wine's default).
WINEDEBUG=-all
export WINEDEBUG
exec wine "$@"
