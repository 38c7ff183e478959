#!/usr/bin/env bash
# The bash completion as bash calls it: the words of the line cut as readline cuts them ("=" a
# word of its own), and the replies it offers.
#   tests/tool/completion_test.sh PATH-OF-TOMBOLIX PATH-OF-tombolix.bash
set -uo pipefail
tool=$(realpath "$1")
source "$2"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
printf '[CODE]\ngreet=Hello\nhello=Hi\n' >pickup.ini
printf '[CODE]\nbye=Bye\n' >other.ini
failures=0

# complete WANTED WORD... : the replies for the line WORD..., its last word being completed.
complete_line() {
    local wanted=$1
    shift
    COMP_WORDS=("$tool" "$@")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMPREPLY=()
    _tombolix 2>/dev/null
    local got="${COMPREPLY[*]}"
    if [ "$got" = "$wanted" ]; then
        echo "ok: ${*@Q}"
    else
        echo "FAILED: ${*@Q}: offered '$got', wanted '$wanted'"
        failures=$((failures + 1))
    fi
}

commands="check try"
"$tool" --help | grep -q '^    lsp ' && commands="check try lsp"
complete_line "$commands --help --version" ""
complete_line "check" ch
complete_line "--help --version" --
complete_line "text json" check --format =
complete_line "json" check --format = j
complete_line "text json" check --format ""
complete_line "error warning note" check --fail-on =
complete_line "never" check --color = n
complete_line "missing-list, missing-entries," check --ignore = miss
complete_line "unused-list,unreachable-entry," check --ignore = unused-list,unr
complete_line "--format= --fail-on=" check --f
complete_line "--quiet" check --q
complete_line "other.ini pickup.ini" check ""
complete_line "pickup.ini" try p
complete_line "greet" try pickup.ini g
complete_line "greet hello" try pickup.ini ""
complete_line "greet hello" try --seed 3 pickup.ini ""
complete_line "greet hello" try --seed = 3 pickup.ini ""
complete_line "bye" try other.ini --times 2 ""
complete_line "" try pickup.ini greet ""
complete_line "" try pickup.ini greet --target ""
complete_line "--target --times" try pickup.ini greet --t
complete_line "" try none.ini ""

[ "$failures" -eq 0 ] || { echo "$failures failed"; exit 1; }
echo "bash completion test passed"
