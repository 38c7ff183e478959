#!/usr/bin/env bash
# Installs the build in BUILD_DIR into a scratch prefix, then builds and runs a host against it
# twice: through the CMake package (find_package) and through pkg-config.
#   tests/consumer/run.sh BUILD_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cmake --install "$build" --prefix "$work/prefix" >/dev/null
test -x "$work/prefix/bin/tombolix"
test -f "$work/prefix/share/doc/Tombolix/pickup.ini"
"$work/prefix/bin/tombolix" check "$work/prefix/share/doc/Tombolix/pickup.ini"

cmake -S "$here" -B "$work/cmake-build" -DCMAKE_PREFIX_PATH="$work/prefix" >/dev/null
cmake --build "$work/cmake-build" >/dev/null
(cd "$work" && LD_LIBRARY_PATH="$work/prefix/lib" "$work/cmake-build/consumer")

export PKG_CONFIG_PATH="$work/prefix/lib/pkgconfig"
# shellcheck disable=SC2046
cc -o "$work/pkg-consumer" "$here/consumer.c" $(pkg-config --cflags --libs tombolix)
(cd "$work" && LD_LIBRARY_PATH="$work/prefix/lib" "$work/pkg-consumer")
echo "consumer test passed"
