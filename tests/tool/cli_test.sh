#!/usr/bin/env bash
# The tombolix program as its users call it: exit statuses, output on the right stream, and one
# clear line on stderr for each error.
#   tests/tool/cli_test.sh PATH-OF-TOMBOLIX
set -uo pipefail
tool=$(realpath "$1")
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
printf '[CODE]\nk=[a] [b]\n[a]\nMax=many\n[who\n' >"$work/faults.ini"
mkdir "$work/d.ini"
mkfifo "$work/f.ini"
cp "$work/clean.ini" "$work/--odd.ini"

run "help" 0 "^usage: tombolix COMMAND" - -- --help
run "version" 0 "^tombolix [0-9]+\.[0-9]+\.[0-9]+$" - -- --version
run "no command" 2 - "^tombolix: no command given" --
run "unknown command" 2 - "^tombolix: unknown command 'bogus'" -- bogus
run "check help" 0 "^usage: tombolix check" - -- check --help
run "check help after a file" 0 "^usage: tombolix check" - -- check "$work/clean.ini" --help
run "check clean" 0 "clean.ini: no findings" - -- check "$work/clean.ini"
run "check findings" 1 "gaps.ini:4:5: warning: .*no entry 2-3.* \[missing-entries\]$" - -- check "$work/gaps.ini"
run "check summary" 1 "gaps.ini: 0 errors, 1 warning$" - -- check "$work/gaps.ini" "$work/clean.ini"
run "check columns" 1 "^$work/faults.ini:2:7: error: list \[b\] has no section" - -- check "$work/faults.ini"
run "check missing file" 2 - "^tombolix: $work/none.ini: No such file or directory$" -- check "$work/none.ini"
run "check directory" 2 - "^tombolix: $work/d.ini: is a directory$" -- check "$work/d.ini"
run "check FIFO" 2 - "^tombolix: $work/f.ini: is not a regular file$" -- check "$work/f.ini"
run "check device" 2 - "^tombolix: /dev/zero: is not a regular file$" -- check /dev/zero
run "check nothing" 2 - "^tombolix: check: no file given" -- check
run "check unknown option" 2 - "^tombolix: check: unknown option --colour \(see 'tombolix check --help'\)$" -- check --colour "$work/clean.ini"
run "check bad format" 2 - "^tombolix: check: --format takes text or json" -- check --format=xml "$work/clean.ini"
run "check format as a separate word" 0 - - -- check --format json "$work/clean.ini"
(cd "$work" && "$tool" check -- --odd.ini >out 2>err; echo $? >status)
if [ "$(cat "$work/status")" = 0 ] && grep -q '^--odd.ini: no findings$' "$work/out"; then
    echo "ok: check a file after --"
else
    echo "FAILED: check a file after --"; cat "$work/out" "$work/err"; failures=$((failures + 1))
fi
(cd "$work" && "$tool" check - <clean.ini >out 2>err; echo $? >status)
if [ "$(cat "$work/status")" = 0 ] && grep -q '^<stdin>: no findings$' "$work/out"; then
    echo "ok: check standard input"
else
    echo "FAILED: check standard input"; cat "$work/out" "$work/err"; failures=$((failures + 1))
fi
run "try help" 0 "^usage: tombolix try" - -- try --help
run "try help after the operands" 0 "^usage: tombolix try" - -- try "$work/clean.ini" k --help
run "try seeded" 0 "^seed 7: NOTICE you v$" - -- try "$work/clean.ini" k --seed 7 --times 1 --target you
run "try options with =" 0 "^seed 7: NOTICE bob v$" - -- try --seed=7 --times=1 --target=bob "$work/clean.ini" k
run "try counts" 0 "^seed 9: NOTICE nick v$" - -- try "$work/clean.ini" k --seed 8 --times 2
run "try no template" 1 - "has no template for code 'nosuch'" -- try "$work/clean.ini" nosuch
run "try bad number" 2 - "^tombolix: try: --times takes a number" -- try "$work/clean.ini" k --times many
run "try missing value" 2 - "^tombolix: try: --seed needs a value" -- try "$work/clean.ini" k --seed
run "try unknown option" 2 - "^tombolix: try: unknown option --colour" -- try "$work/clean.ini" k --colour
run "try missing file" 2 - "^tombolix: $work/none.ini: No such file or directory$" -- try "$work/none.ini" k
run "try directory" 2 - "^tombolix: $work/d.ini: is a directory$" -- try "$work/d.ini" k
run "try FIFO" 2 - "^tombolix: $work/f.ini: is not a regular file$" -- try "$work/f.ini" k

# Without --seed, two runs draw different seeds.
first=$("$tool" try "$work/clean.ini" k --times 3)
second=$("$tool" try "$work/clean.ini" k --times 3)
if [ "$first" != "$second" ]; then
    echo "ok: try draws its seeds at random"
else
    echo "FAILED: two runs of try gave the same seeds"; failures=$((failures + 1))
fi

# try answers from text that is on no disk: standard input, read in a directory it cannot write
# into, with no usable folder for temporary files. The same seeds give the same replies as from
# the file itself.
examples=$(realpath "$(dirname "$0")/../../examples/pickup.ini")
mkdir "$work/locked"
chmod 555 "$work/locked"
from_file=$("$tool" try "$examples" greet --seed 1 --times 5 2>&1)
from_stdin=$(cd "$work/locked" &&
    TMPDIR="$work/clean.ini/none" "$tool" try - greet --seed 1 --times 5 <"$examples" 2>&1)
if [ -n "$from_file" ] && [ "$from_stdin" = "$from_file" ] && [ -z "$(ls -A "$work/locked")" ]; then
    echo "ok: try answers from standard input"
else
    echo "FAILED: try from standard input: '$from_stdin', from the file: '$from_file'"
    failures=$((failures + 1))
fi
empty=$(printf '' | "$tool" try - greet 2>&1)
if [ "$empty" = "tombolix: <stdin> has no template for code 'greet'" ]; then
    echo "ok: try reads an empty standard input as a file without templates"
else
    echo "FAILED: try from empty standard input: '$empty'"; failures=$((failures + 1))
fi

# The JSON findings parse back, with every field.
"$tool" check --format=json "$work/faults.ini" >"$work/json"
if /usr/bin/python3 - "$work/json" "$work/faults.ini" <<'PYTHON'; then
import json, sys
findings = [json.loads(line) for line in open(sys.argv[1], encoding="utf-8")]
assert findings, "no findings"
for finding in findings:
    assert set(finding) == {"file", "line", "column", "severity", "kind", "message"}, finding
    assert finding["file"] == sys.argv[2], finding
assert ("error", "missing-list", 2, 7) in [
    (f["severity"], f["kind"], f["line"], f["column"]) for f in findings], findings
assert ("warning", "unclosed-header", 5, 1) in [
    (f["severity"], f["kind"], f["line"], f["column"]) for f in findings], findings
PYTHON
    echo "ok: JSON findings parse back"
else
    echo "FAILED: JSON findings"; cat "$work/json"; failures=$((failures + 1))
fi

[ "$failures" -eq 0 ] || { echo "$failures failed"; exit 1; }
echo "tool command-line test passed"
