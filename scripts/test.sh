#!/usr/bin/env bash
# Builds and tests both targets from scratch: the Linux library, and the Windows DLL with its
# tests run under Wine against the Windows profile reader. Fails when a test fails or none ran.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-dependencies.sh

cmake --workflow --preset linux
cmake --workflow --preset linux-asan
cmake --workflow --preset linux-tsan
# The benchmarks are built, so that they keep building, but not run: timings are no test.
cmake --preset bench && cmake --build --preset bench

# A bounded fuzzing run: any finding fails the run and is left in build/fuzz/findings/.
cmake --workflow --preset fuzz
mkdir -p build/fuzz/corpus build/fuzz/findings
build/fuzz/pickup_fuzzer -max_total_time="${TOMBOLIX_FUZZ_SECONDS:-60}" -timeout=10 \
    -max_len=4096 -print_final_stats=1 -artifact_prefix="$PWD/build/fuzz/findings/" \
    "$PWD/build/fuzz/corpus" "$PWD/fuzz/corpus"

# One Wine server for all the Windows test programs, so each starts in a tenth of a second. The
# prefix is set up here, with output to /dev/null: the services that its first start leaves
# running would otherwise hold the test runner's pipes open.
export WINEPREFIX="$PWD/build/windows-x86/wine" WINEARCH=win32 WINEDEBUG=-all
mkdir -p "$WINEPREFIX"
wineserver -p >/dev/null 2>&1 </dev/null
trap 'wineserver -k >/dev/null 2>&1 || true' EXIT
wineboot -i >/dev/null 2>&1 </dev/null
cmake --preset windows-x86
cmake --build --preset windows-x86

# The packages of both builds, and what each holds.
scripts/check-packages.sh

ctest --preset windows-x86
