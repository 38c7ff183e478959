#!/usr/bin/env bash
# Runs COMMAND with a Wine server for the prefix: the one already running (scripts/test.sh keeps
# one for all the Windows tests), or else one started here, after which the prefix is set up if
# it is new and the server is ended at the end. A Wine program started without a server starts
# one, and in a new prefix the services too, that would hold the test's pipes open.
#   tests/support/wine_server.sh PREFIX COMMAND...   (PREFIX when WINEPREFIX is not set)
set -uo pipefail
export WINEPREFIX=${WINEPREFIX:-$1} WINEARCH=${WINEARCH:-win32} WINEDEBUG=${WINEDEBUG:--all}
shift
mkdir -p "$WINEPREFIX"
# wineserver -p starts a server that stays until it is ended, or exits with 2 when one runs.
if wineserver -p >/dev/null 2>&1 </dev/null; then
    trap 'wineserver -k >/dev/null 2>&1 </dev/null' EXIT
fi
[ -f "$WINEPREFIX/system.reg" ] || wineboot -i >/dev/null 2>&1 </dev/null
"$@"
