#!/usr/bin/env bash
# The tombolix program as its users call it: exit statuses, output on the right stream, and one
# clear line on stderr for each error.
#   tests/tool/cli_test.sh PATH-OF-TOMBOLIX
set -uo pipefail
tool=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

# Whether FILE matches PATTERN, an extended regular expression, or is empty for "-".
matches() {
    if [ "$2" = "-" ]; then [ ! -s "$1" ]; else grep -Eq -- "$2" "$1"; fi
}

# run NAME EXPECTED-STATUS STDOUT-PATTERN STDERR-PATTERN -- ARGUMENTS...
run() {
    local name=$1 status=$2 out=$3 err=$4
    shift 5
    "$tool" "$@" >"$work/out" 2>"$work/err"
    local got=$?
    if [ "$got" -ne "$status" ] || ! matches "$work/out" "$out" || ! matches "$work/err" "$err"; then
        echo "FAILED: $name: status $got (wanted $status)"
        sed 's/^/  out: /' "$work/out"
        sed 's/^/  err: /' "$work/err"
        failures=$((failures + 1))
    elif [ "$status" -eq 2 ] && [ "$(wc -l <"$work/err")" -ne 1 ]; then
        echo "FAILED: $name: the error takes more than one line"
        failures=$((failures + 1))
    else
        echo "ok: $name"
    fi
}

printf '[CODE]\nk=[a]\n[a]\nMax=3\n1=x\n' >"$work/gaps.ini"
printf '[CODE]\nk=v\n' >"$work/clean.ini"

run "help" 0 "^usage: tombolix COMMAND" - -- --help
run "version" 0 "^tombolix [0-9]+\.[0-9]+\.[0-9]+$" - -- --version
run "no command" 2 - "^tombolix: no command given" --
run "unknown command" 2 - "^tombolix: unknown command 'bogus'" -- bogus
run "check help" 0 "^usage: tombolix check" - -- check --help
run "check clean" 0 "clean.ini: no findings" - -- check "$work/clean.ini"
run "check findings" 1 "gaps.ini:4: warning: .*no entry 2-3" - -- check "$work/gaps.ini"
run "check summary" 1 "gaps.ini: 0 errors, 1 warning$" - -- check "$work/gaps.ini" "$work/clean.ini"
run "check unreadable" 2 - "^tombolix: cannot read $work/none.ini$" -- check "$work/none.ini"
run "check nothing" 2 - "^tombolix: check: no file given" -- check
run "try help" 0 "^usage: tombolix try" - -- try --help
run "try seeded" 0 "^seed 7: NOTICE you v$" - -- try "$work/clean.ini" k --seed 7 --times 1 --target you
run "try counts" 0 "^seed 9: NOTICE nick v$" - -- try "$work/clean.ini" k --seed 8 --times 2
run "try no template" 1 - "has no template for code 'nosuch'" -- try "$work/clean.ini" nosuch
run "try bad number" 2 - "^tombolix: try: --times takes a number" -- try "$work/clean.ini" k --times many
run "try missing value" 2 - "^tombolix: try: --seed needs a value" -- try "$work/clean.ini" k --seed
run "try unknown option" 2 - "^tombolix: try: unknown option --colour" -- try "$work/clean.ini" k --colour
run "try unreadable" 2 - "^tombolix: cannot read" -- try "$work/none.ini" k

[ "$failures" -eq 0 ] || { echo "$failures failed"; exit 1; }
echo "tool command-line test passed"
