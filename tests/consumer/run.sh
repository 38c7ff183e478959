#!/usr/bin/env bash
# Builds and runs a host against an installed Tombolix twice: through the CMake package
# (find_package) and through pkg-config. The installation is the build in BUILD_DIR installed
# into a scratch prefix, or, with --debs, the runtime and development Debian packages in
# PACKAGE_DIR unpacked into a scratch root, as a host builds against the packages.
#   tests/consumer/run.sh BUILD_DIR
#   tests/consumer/run.sh --debs PACKAGE_DIR
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

if [ "$1" = --debs ]; then
    for deb in "$2"/libtombolix0_*.deb "$2"/libtombolix-dev_*.deb; do
        dpkg-deb --extract "$deb" "$work/root"
    done
    prefix=$work/root/usr
    # The packages' pkg-config file names /usr, which a host building against this unpacked root
    # reaches as its sysroot.
    export PKG_CONFIG_SYSROOT_DIR=$work/root
else
    # What a host needs, by its components: the others hold the bot's system files, whose
    # places are absolute.
    for component in runtime development tool; do
        cmake --install "$1" --prefix "$work/prefix" --component "$component" >/dev/null
    done
    prefix=$work/prefix
    test -x "$prefix/bin/tombolix"
    "$prefix/bin/tombolix" check "$prefix/share/doc/tombolix/pickup.ini"
fi
pcfile=$(find "$prefix/lib" -name tombolix.pc)
libdir=$(dirname "$(dirname "$pcfile")")

cmake -S "$here" -B "$work/cmake-build" -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
cmake --build "$work/cmake-build" >/dev/null
(cd "$work" && LD_LIBRARY_PATH="$libdir" "$work/cmake-build/consumer")

export PKG_CONFIG_PATH="$libdir/pkgconfig"
if [ "$1" = --debs ]; then
    cflags=$(pkg-config --cflags tombolix | sed "s/ *$//")
    [ "$cflags" = "-I$prefix/include" ] || { echo "pkg-config gives $cflags" >&2; exit 1; }
fi
# shellcheck disable=SC2046
cc -o "$work/pkg-consumer" "$here/consumer.c" $(pkg-config --cflags --libs tombolix)
(cd "$work" && LD_LIBRARY_PATH="$libdir" "$work/pkg-consumer")
# The host records the versioned soname, not the development link.
readelf -d "$work/pkg-consumer" | grep -c >/dev/null 'NEEDED.*\[libTombolix\.so\.0\]'
echo "consumer test passed"
