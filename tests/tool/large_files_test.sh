#!/usr/bin/env bash
# Files the tool cannot hold: one larger than memory, and one of short lines whose checking
# takes many times its size (a finding for each of its lines). The tool must give the reason and
# exit 2, as for any file it cannot read, and never end in an uncaught exception (status 3 on
# Windows, an abort on Linux). The Linux program runs under a 1 GB limit of address space, which
# the 3 GB file exceeds and the checking of the 90 MB one does too; the 32-bit Windows program
# meets the same limits in its 2 GB of address space.
# usage: large_files_test.sh TOOL [EMULATOR]
set -u
tool=$1
shift
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1

truncate -s 3G huge.ini  # sparse: takes no room on disk
{ echo '[CODE]'; yes 'c=[m]' | head -n 15000000; } >short.ini

run() {
    if [ $# -gt 0 ] && [ -n "${emulator:-}" ]; then
        "$emulator" "$tool" "$@"
    else
        (ulimit -v 1000000 && "$tool" "$@")
    fi
}
emulator=${1:-}

failed=0
# expect FILE COMMAND...: the command exits 2 and names FILE with the reason.
expect() {
    local file=$1
    shift
    run "$@" >out.txt 2>err.txt
    local status=$?
    if [ "$status" -ne 2 ] || ! tr -d '\r' <err.txt | grep -qx "tombolix: $file: is too large to hold in memory"; then
        echo "FAILED: tombolix $* gave status $status and:"
        tr -d '\r' <err.txt | head -n 5
        failed=1
    else
        echo "ok: tombolix $*"
    fi
}

expect huge.ini check huge.ini
expect huge.ini try huge.ini c
expect short.ini check short.ini
exit $failed
