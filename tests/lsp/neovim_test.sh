#!/usr/bin/env bash
# A real editor on the language server: Debian's Neovim, headless, with its built-in LSP client
# started on `tombolix lsp` for a pickup file with known faults. It must receive the diagnostics,
# jump from a token to its list's header, show the list in a hover and rename it.
#   tests/lsp/neovim_test.sh PATH-OF-TOMBOLIX [EMULATOR]
# With an emulator (wine for tombolix.exe), the editor starts the server under it.
set -uo pipefail
tool=$(realpath "$1")
emulator=${2:-}
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
command -v nvim >/dev/null || { echo "nvim is not installed (apt-get install neovim)"; exit 1; }

printf '[CODE]\ngreet=Hi [name], [nosuch]!\n[name]\nMax=3\n1=Ann\n2=Bea\n' >"$work/pickup.ini"
TOMBOLIX_TOOL=$tool TOMBOLIX_EMULATOR=$emulator TOMBOLIX_FILE=$work/pickup.ini TOMBOLIX_OUT=$work/seen.json HOME=$work \
    XDG_CONFIG_HOME=$work XDG_DATA_HOME=$work XDG_STATE_HOME=$work \
    timeout 60 nvim --headless --clean -c "luafile $here/neovim_test.lua" </dev/null >"$work/nvim.log" 2>&1
/usr/bin/python3 - "$work/seen.json" <<'PYTHON'
import json, sys
seen = json.load(open(sys.argv[1]))
failures = []
def check(condition, what):
    print(("ok: " if condition else "FAILED: ") + what)
    if not condition:
        failures.append(what)
check("failure" not in seen, f"the editor ran the test: {seen.get('failure')}")
codes = sorted((d["line"], d["col"], d["code"]) for d in seen.get("diagnostics", []))
check(codes == [(1, 17, "missing-list"), (3, 4, "missing-entries")],
      f"the editor shows the findings of check: {codes}")
severities = sorted(d["severity"] for d in seen.get("diagnostics", []))
check(severities == [1, 2], "as an error and a warning")
check(seen.get("after_jump") == [3, 1], f"a definition jump lands on [name]: {seen.get('after_jump')}")
hover = seen.get("hover") or ""
check("list [name]" in hover and "2 entries stored" in hover, f"the hover tells the list: {hover!r}")
lines = seen.get("after_rename") or []
check(lines[1:3] == ["greet=Hi [folk], [nosuch]!", "[folk]"],
      f"a rename changes the token and the header: {lines}")
sys.exit(1 if failures else 0)
PYTHON
status=$?
[ "$status" -eq 0 ] || { echo "--- nvim log"; cat "$work/nvim.log"; exit 1; }
echo "editor test passed"
