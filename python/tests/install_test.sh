#!/usr/bin/env bash
# Installs the package into a scratch virtual environment exactly as the manual says (the install
# block of doc/hosts.md), offline, in a fresh clone of the source tree (a copy where the tree is
# no Git checkout), and uses it from there with the built library. The clone is left as it was.
#   python/tests/install_test.sh SOURCE-DIR LIBRARY VERSION
set -euo pipefail
root=$(realpath "$1")
library=$(realpath "$2")
version=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

if git -C "$root" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    git clone -q "$root" "$work/clone"
else
    cp -r "$root" "$work/clone"
    rm -rf "$work/clone/build"
fi
/usr/bin/python3 "$root/doc/tests/doc_blocks.py" "$root/doc/hosts.md" sh "install ./python" \
    >"$work/install.sh"
echo "the manual's commands:"
sed 's/^/  | /' "$work/install.sh"
# Offline, and with nothing but what the commands bring: pip may reach no index and no folder of
# wheels, whatever its configuration says.
for setting in $(compgen -e | grep '^PIP_'); do
    unset "$setting"
done
# The commands name the environment's folder "$venv", in a scratch directory of their own.
(cd "$work/clone" && PIP_NO_INDEX=1 PIP_CONFIG_FILE=/dev/null TMPDIR="$work" bash -e -c \
    "source '$work/install.sh'; echo \"\$venv\" >'$work/venv'")
venv=$(cat "$work/venv")/bin
[ -x "$venv/python" ] || { echo "the manual's commands made no virtual environment" >&2; exit 1; }
if [ -d "$work/clone/.git" ]; then
    left=$(git -C "$work/clone" status --porcelain --ignored)
    [ -z "$left" ] || { echo "the manual's commands wrote into the clone: $left" >&2; exit 1; }
fi
mkdir "$work/pickups"
printf '[CODE]\nhi=Hello from the installed package.\n' >"$work/pickups/p.ini"
cd "$work"
"$venv/python" - "$library" "$version" "$work/pickups" <<'PYTHON'
import importlib.metadata, importlib.resources, sys
import tombolix
library, version, pickups = sys.argv[1:]
assert "/lib/python" in tombolix.__file__ and "/venv/" in tombolix.__file__, tombolix.__file__
assert sys.prefix != sys.base_prefix, "not in the virtual environment"
assert importlib.metadata.version("tombolix") == version, importlib.metadata.version("tombolix")
assert importlib.resources.files("tombolix").joinpath("py.typed").is_file(), "no py.typed"
answer = tombolix.Library(library).ask("bot alice p.ini hi", pickups)
assert answer.text == "Hello from the installed package.", answer
print(f"installed tombolix {version} at {tombolix.__file__} answers: {answer.line}")
PYTHON
