#!/usr/bin/env bash
# Installs the package with pip from a copy of the source tree into a scratch virtual
# environment, offline and with Debian's setuptools, and uses it from there.
#   python/tests/install_test.sh LIBRARY VERSION
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
library=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
version=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cp -r "$here" "$work/source"
rm -rf "$work/source/build" "$work/source"/*.egg-info
/usr/bin/python3 -m venv --system-site-packages "$work/venv"
"$work/venv/bin/python" -m pip install --quiet --no-index --no-build-isolation "$work/source"
rm -rf "$work/source"
printf '[CODE]\nhi=Hello from the installed package.\n' >"$work/p.ini"
cd "$work"
"$work/venv/bin/python" - "$library" "$version" <<'PYTHON'
import importlib.metadata, sys
import tombolix
library, version = sys.argv[1:]
assert "/venv/" in tombolix.__file__, tombolix.__file__
assert importlib.metadata.version("tombolix") == version, importlib.metadata.version("tombolix")
reply = tombolix.Library(library).pickup("bot alice p.ini hi")
assert reply == "NOTICE alice Hello from the installed package.", reply
print(f"installed tombolix {version} at {tombolix.__file__} answers: {reply}")
PYTHON
