#!/usr/bin/env bash
# Makes the packages of the builds with CPack and checks them: what each holds, that Linux
# binaries (the language server's code in the tool included) are stripped and hardened and
# Windows ones have ASLR and DEP from their own link lines, that lintian finds nothing in the
# Debian packages, that the Linux library exports exactly what its header declares for hosts and
# the DLL its one export, that the packaged Python module answers with the packaged library, and
# that a host builds against the unpacked -dev package. Run after both presets are built.
set -euo pipefail
cd "$(dirname "$0")/.."

rm -rf build/linux/packages build/windows-x86/packages build/web/packages
# The packages are made as the manual makes them, by its commands as written: README's for the
# Linux packages (which builds the linux preset, done already), then doc/packaging.md's for every
# preset's.
manual_block() {
    /usr/bin/python3 doc/tests/doc_blocks.py "$@"
}
bash -e -c "$(manual_block README.md sh 'cpack --preset linux')" >/dev/null
bash -e -c "$(manual_block doc/packaging.md sh 'cpack --preset windows-x86')" >/dev/null

expect() {
    local listing=$1 package=$2
    shift 2
    for file in "$@"; do
        grep -qE -- "$file( -> .*)?\$" <<<"$listing" || { echo "$package lacks $file" >&2; exit 1; }
    done
    echo "$(basename "$package"): holds the $# files expected"
}

libdir=lib/$(gcc -print-multiarch)
runtime_files=("$libdir/libTombolix.so.0" "$libdir/libTombolix.so.0.1.0")
development_files=(include/tombolix.h "$libdir/libTombolix.so" "$libdir/cmake/Tombolix/TombolixConfig.cmake"
    "$libdir/pkgconfig/tombolix.pc")
tool_files=(bin/tombolix share/man/man1/tombolix.1.gz share/man/man5/tombolix-pickup.5.gz
    share/bash-completion/completions/tombolix share/doc/tombolix/README.md
    share/doc/tombolix/pickup.ini share/doc/tombolix/changelog.gz)
# The manual's pages, beside README as its links find them.
for page in doc/*.md; do
    tool_files+=("share/doc/tombolix/doc/$(basename "$page")")
done

tgz=$(ls build/linux/packages/tombolix-*-Linux.tar.gz)
expect "$(tar -tzf "$tgz")" "$tgz" "${runtime_files[@]}" "${development_files[@]}" \
    "${tool_files[@]}" share/doc/tombolix/LICENSE

debs=build/linux/packages
# README's table of the files names each that the Linux packages come as, and each of its names
# is one of them.
names=$(awk '/^### The Debian packages/,/^### From source/' README.md | grep -o '^| `[^|]*' |
    grep -o '`[^`]*`' | tr -d '`')
for name in $names; do
    compgen -G "$debs/$name" >/dev/null || { echo "README names $name, which is not made" >&2; exit 1; }
done
for file in "$debs"/*.deb "$debs"/*.ddeb "$debs"/*.tar.gz; do
    found=false
    for name in $names; do
        # shellcheck disable=SC2053
        [[ $(basename "$file") == $name ]] && found=true
    done
    $found || { echo "README's table does not name $(basename "$file")" >&2; exit 1; }
done
echo "README's table names the $(echo "$names" | wc -w) kinds of file that the packages come as"
# README's command that installs them, with apt in simulation.
installed=$(sudo() { "$@"; }; apt() { command apt-get --simulate "$@"; }
    eval "$(manual_block README.md sh 'apt install ./build/linux/packages/')")
echo "README's apt install: $(grep -c '^Inst ' <<<"$installed") packages to install, as simulated"
expect "$(dpkg-deb --contents $debs/libtombolix0_*.deb)" $debs/libtombolix0_*.deb \
    "${runtime_files[@]/#/usr/}" usr/share/doc/libtombolix0/copyright
expect "$(dpkg-deb --contents $debs/libtombolix-dev_*.deb)" $debs/libtombolix-dev_*.deb \
    "${development_files[@]/#/usr/}" usr/share/doc/libtombolix-dev/copyright
expect "$(dpkg-deb --contents $debs/tombolix_*.deb)" $debs/tombolix_*.deb \
    "${tool_files[@]/#/usr/}" usr/share/doc/tombolix/copyright
expect "$(dpkg-deb --contents $debs/tombolix-bot_*.deb)" $debs/tombolix-bot_*.deb \
    usr/bin/tombolix-bot usr/share/tombolix-bot/tombolix_bot/main.py \
    lib/systemd/system/tombolix-bot.service etc/tombolix/bot.conf \
    usr/share/man/man1/tombolix-bot.1.gz usr/share/doc/tombolix-bot/copyright
expect "$(dpkg-deb --contents $debs/python3-tombolix_*.deb)" $debs/python3-tombolix_*.deb \
    usr/lib/python3/dist-packages/tombolix/__init__.py usr/lib/python3/dist-packages/tombolix/binding.py \
    usr/share/man/man7/tombolix-python.7.gz usr/share/doc/python3-tombolix/copyright
expect "$(dpkg-deb --contents $debs/weechat-tombolix_*.deb)" $debs/weechat-tombolix_*.deb \
    usr/share/weechat/python/tombolix_pickup.py usr/share/man/man7/tombolix-weechat.7.gz \
    usr/share/doc/weechat-tombolix/copyright
plugin=usr/lib/python3/dist-packages/supybot/plugins/Tombolix
expect "$(dpkg-deb --contents $debs/limnoria-tombolix_*.deb)" $debs/limnoria-tombolix_*.deb \
    $plugin/__init__.py $plugin/config.py $plugin/plugin.py $plugin/test.py $plugin/README.md \
    usr/share/man/man7/tombolix-limnoria.7.gz usr/share/doc/limnoria-tombolix/copyright
# The playground's page, in a package of its own, within its size: page and files together at
# most 2 MB.
playground=$(ls build/web/packages/tombolix-playground_*_all.deb)
page_files=(index.html page.js playground.js playground.css tombolix_engine.js)
expect "$(dpkg-deb --contents "$playground")" "$playground" \
    "${page_files[@]/#/usr/share/tombolix-playground/}" usr/share/doc/tombolix-playground/copyright \
    usr/share/doc/tombolix-playground/changelog.Debian.gz
page_bytes=$(cd build/web/playground && cat "${page_files[@]}" | wc -c)
[ "$page_bytes" -le 2000000 ] || { echo "the playground takes $page_bytes bytes, over 2 MB" >&2; exit 1; }
echo "tombolix-playground: the page and its files take $page_bytes bytes"
for deb in $debs/*.deb "$playground"; do
    dpkg-deb --field "$deb" Package Version Architecture Multi-Arch Depends | tr '\n' ' '
    echo
done
# The library of several architectures installs side by side; the tool holds the rules itself
# and needs only what its binary links.
for deb in $debs/libtombolix*.deb $debs/libtombolix0-dbgsym_*.ddeb; do
    [ "$(dpkg-deb --field "$deb" Multi-Arch)" = same ] ||
        { echo "$(basename "$deb") is not Multi-Arch: same" >&2; exit 1; }
done
! dpkg-deb --field $debs/tombolix_*.deb Depends | grep -q libtombolix ||
    { echo "the tool depends on the library, which it does not link" >&2; exit 1; }

# Stripped and hardened, as installed by the packages.
unpacked=$(mktemp -d)
trap 'rm -rf "$unpacked"' EXIT
for deb in $debs/*.deb; do
    dpkg-deb --extract "$deb" "$unpacked"
done
for binary in "$unpacked/usr/$libdir/libTombolix.so.0.1.0" "$unpacked/usr/bin/tombolix"; do
    name=$(basename "$binary")
    ! readelf -S "$binary" | grep -c >/dev/null '\.debug_info' || { echo "$name is not stripped" >&2; exit 1; }
    readelf -d "$binary" | grep -c >/dev/null 'BIND_NOW' || { echo "$name lacks BIND_NOW" >&2; exit 1; }
    readelf -l "$binary" | grep -c >/dev/null 'GNU_RELRO' || { echo "$name lacks RELRO" >&2; exit 1; }
    readelf --dyn-syms -W "$binary" | grep -c >/dev/null '__stack_chk_fail' ||
        { echo "$name has no stack protector" >&2; exit 1; }
    echo "$name: stripped, full RELRO, stack protector ($(stat -c %s "$binary") bytes)"
done
# The language server lives in the tool, whose stripped binary cannot tell its code from the rest:
# its own objects show that every one of them was built with the stack protector, and that its
# C library calls are fortified where the compiler could see the buffer.
lsp=build/linux/tool/lsp/libtombolix_lsp.a
for object in $(ar t "$lsp"); do
    readelf -sW "$lsp" | awk -v object="$object" '/^File:/ { inside = index($0, "(" object ")") > 0 }
        inside && $8 == "__stack_chk_fail" { found = 1 } END { exit !found }' ||
        { echo "$object of the language server has no stack protector" >&2; exit 1; }
done
readelf -sW "$lsp" | grep -cE >/dev/null ' __[a-z0-9_]+_chk$' ||
    { echo "the language server has no fortified calls" >&2; exit 1; }
echo "tombolix lsp: stack protector in its $(ar t "$lsp" | wc -l) objects, fortified calls"
# The packaged library exports exactly the functions that its header declares for hosts.
cmake -DLIBRARY="$unpacked/usr/$libdir/libTombolix.so.0.1.0" -DOBJDUMP=objdump -DWINDOWS=OFF \
    -DHEADER="$unpacked/usr/include/tombolix.h" -P tests/check_exports.cmake
readelf -d "$unpacked/usr/$libdir/libTombolix.so.0.1.0" | grep -c >/dev/null 'SONAME.*\[libTombolix\.so\.0\]' ||
    { echo "the library's soname is not libTombolix.so.0" >&2; exit 1; }
ls $debs/libtombolix0-dbgsym_*.ddeb $debs/tombolix-dbgsym_*.ddeb >/dev/null

# The Python module as packaged finds the packaged library by its soname, and answers.
printf '[CODE]\nhi=Hello from the packages.\n' >"$unpacked/p.ini"
answer=$(cd "$unpacked" && LD_LIBRARY_PATH="$unpacked/usr/$libdir" \
    PYTHONPATH="$unpacked/usr/lib/python3/dist-packages" /usr/bin/python3 -c \
    'import tombolix; print("python3-tombolix:", tombolix.Library().pickup("bot alice p.ini hi"))')
echo "$answer"
grep -c >/dev/null 'NOTICE alice Hello from the packages.' <<<"$answer" ||
    { echo "the packaged Python module does not answer" >&2; exit 1; }

# The packaged bot finds its modules from where its command is, and loads the packaged library:
# a pickup file that is not there ends it with status 2 and the line that says so.
set +e
bot_says=$(PYTHONPATH="$unpacked/usr/lib/python3/dist-packages" "$unpacked/usr/bin/tombolix-bot" \
    --server 127.0.0.1 --channel '#c' --library "$unpacked/usr/$libdir/libTombolix.so.0" \
    --dir "$unpacked" --file none.ini 2>&1)
bot_status=$?
set -e
echo "the packaged bot says: $bot_says (status $bot_status)"
[ $bot_status = 2 ] && grep -q 'none.ini is missing' <<<"$bot_says" ||
    { echo "the packaged bot does not start as it should" >&2; exit 1; }

# lintian fails the run on any error or warning; overrides carry their reasons.
lintian --pedantic --fail-on error,warning --tag-display-limit 0 $debs/*.deb $debs/*.ddeb \
    "$playground" 2>&1 | grep -v 'running with root privileges' || true
lintian --pedantic --fail-on error,warning $debs/*.deb $debs/*.ddeb "$playground" >/dev/null 2>&1 ||
    { echo "lintian reports errors or warnings" >&2; exit 1; }
echo "lintian: no errors or warnings in $(ls $debs/*.deb $debs/*.ddeb "$playground" | wc -l) packages"

bash tests/consumer/run.sh --debs $debs

zip=$(ls build/windows-x86/packages/tombolix-*-windows-x86.zip)
expect "$(unzip -Z1 "$zip")" "$zip" bin/Tombolix.dll bin/tombolix.exe include/tombolix.h \
    share/doc/tombolix/README.md share/doc/tombolix/pickup.ini share/doc/tombolix/LICENSE \
    share/doc/tombolix/doc/library.md
ls build/windows-x86/packages/tombolix-*-windows-x86-debug.tar.gz >/dev/null
windows=$(mktemp -d)
unzip -q "$zip" -d "$windows"
# The DLL keeps its one export.
cmake -DLIBRARY="$(ls "$windows"/*/bin/Tombolix.dll)" -DOBJDUMP=i686-w64-mingw32-objdump \
    -DWINDOWS=ON -DEXPORTS=Pickup -P tests/check_exports.cmake
for binary in "$windows"/*/bin/Tombolix.dll "$windows"/*/bin/tombolix.exe; do
    name=$(basename "$binary")
    characteristics=$(i686-w64-mingw32-objdump -p "$binary" | grep -A8 '^DllCharacteristics')
    grep -q 'DYNAMIC_BASE' <<<"$characteristics" || { echo "$name lacks DYNAMIC_BASE" >&2; exit 1; }
    grep -q 'NX_COMPAT' <<<"$characteristics" || { echo "$name lacks NX_COMPAT" >&2; exit 1; }
    ! i686-w64-mingw32-objdump -h "$binary" | grep -c >/dev/null '\.debug_info' ||
        { echo "$name is not stripped" >&2; exit 1; }
    echo "$name: stripped, DYNAMIC_BASE, NX_COMPAT ($(stat -c %s "$binary") bytes)"
done
rm -rf "$windows"
# The flags come from our own link lines, not only from this linker's defaults.
for target in CMakeFiles/Tombolix.dir tool/cli/CMakeFiles/tombolix_tool.dir; do
    link=build/windows-x86/$target/link.txt
    for flag in --dynamicbase --nxcompat; do
        grep -c >/dev/null -- "-Wl,$flag" "$link" || { echo "$link lacks $flag" >&2; exit 1; }
    done
done
echo "Tombolix.dll, tombolix.exe: --dynamicbase and --nxcompat on their own link lines"
