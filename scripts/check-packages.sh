#!/usr/bin/env bash
# Makes the packages of both builds with CPack and checks what each holds: a .tar.gz and a .deb
# for Linux, a ZIP for Windows. Run after both presets are built.
set -euo pipefail
cd "$(dirname "$0")/.."

cpack --preset linux >/dev/null
cpack --preset windows-x86 >/dev/null

expect() {
    local listing=$1 package=$2
    shift 2
    for file in "$@"; do
        grep -q -- "$file\$" <<<"$listing" || { echo "$package lacks $file" >&2; exit 1; }
    done
    echo "$package: holds $*"
}

linux_files=(lib/libTombolix.so include/tombolix.h bin/tombolix lib/cmake/Tombolix/TombolixConfig.cmake
    lib/pkgconfig/tombolix.pc share/doc/Tombolix/README.md share/doc/Tombolix/pickup.ini
    share/man/man1/tombolix.1.gz share/man/man5/tombolix-pickup.5.gz
    share/bash-completion/completions/tombolix)
tgz=$(ls build/linux/packages/tombolix-*-Linux.tar.gz)
expect "$(tar -tzf "$tgz")" "$tgz" "${linux_files[@]}"
deb=$(ls build/linux/packages/tombolix_*.deb)
expect "$(dpkg-deb --contents "$deb")" "$deb" "${linux_files[@]/#/usr/}"
dpkg-deb --field "$deb" Package Version Depends

zip=$(ls build/windows-x86/packages/tombolix-*-windows-x86.zip)
expect "$(unzip -Z1 "$zip")" "$zip" bin/Tombolix.dll bin/tombolix.exe include/tombolix.h \
    share/doc/Tombolix/README.md share/doc/Tombolix/pickup.ini
