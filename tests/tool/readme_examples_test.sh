#!/usr/bin/env bash
# README's shell examples for trying the library, its own host and the tool, pasted as they stand
# into a shell in a directory laid out as a clone after "Try it": include/ and examples/ from the
# sources, and build/example/ holding this build's library, tool and example host. Every command
# must succeed. The build commands themselves are left out: CI builds with its own presets.
#   tests/tool/readme_examples_test.sh PATH-OF-README SOURCE-DIR BUILD-DIR
set -uo pipefail
readme=$(realpath "$1")
source_dir=$(realpath "$2")
build_dir=$(realpath "$3")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/build"
ln -s "$source_dir/include" "$work/include"
cp -r "$source_dir/examples" "$work/examples"
ln -s "$build_dir" "$work/build/example"

# The sh blocks of the sections that "Try it" leads through, each into a file of its own.
/usr/bin/python3 - "$readme" "$work/blocks" <<'PYTHON'
import os, re, sys
text = open(sys.argv[1], encoding="utf-8").read()
os.makedirs(sys.argv[2])
sections = {"Try it", "The request and the reply", "The `tombolix` tool"}
count = 0
for section in re.split(r"^## ", text, flags=re.M)[1:]:
    title = section.splitlines()[0].strip()
    if title not in sections:
        continue
    for block in re.findall(r"^```sh\n(.*?)^```$", section, flags=re.S | re.M):
        if "scripts/test.sh" in block:
            continue
        # The build itself, from "Try it": only what it runs after building.
        block = re.sub(r"^cmake --preset example && cmake --build --preset example && ", "", block,
                       flags=re.M)
        count += 1
        open(os.path.join(sys.argv[2], f"{count:02d}.sh"), "w").write(block)
print(f"{count} examples")
PYTHON
failures=0
for block in "$work"/blocks/*.sh; do
    if (cd "$work" && bash -e "$block") >"$work/out" 2>&1; then
        echo "ok: $(head -n 1 "$block")"
    else
        echo "FAILED: README's example"
        sed 's/^/  | /' "$block"
        sed 's/^/  out: /' "$work/out"
        failures=$((failures + 1))
    fi
done
[ "$failures" -eq 0 ] || { echo "$failures failed"; exit 1; }
echo "README's examples work"
