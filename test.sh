#!/usr/bin/env bash
# Installs what is missing, then builds and tests two trees with warnings as errors: a Debug
# tree with AddressSanitizer and UBSan, and the optimised Release tree a user would build.
set -euo pipefail
cd "$(dirname "$0")"
source scripts/setup.sh
uz_install_packages

export QT_QPA_PLATFORM=offscreen
export XDG_RUNTIME_DIR="$(mktemp -d)"
chmod 700 "$XDG_RUNTIME_DIR"
trap 'rm -rf "$XDG_RUNTIME_DIR"' EXIT
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:strict_string_checks=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export LSAN_OPTIONS="suppressions=$PWD/scripts/lsan.supp:print_suppressions=0"

launcher=()
if command -v ccache >/dev/null; then
    launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi

# build_and_test <build dir> <cmake options...>
build_and_test() {
    local dir=$1
    shift
    cmake -S . -B "$dir" -G Ninja -DUZ_WARNINGS_AS_ERRORS=ON "${launcher[@]}" "$@"
    cmake --build "$dir" -j"$(nproc)"
    ctest --test-dir "$dir" --output-on-failure -j"$(nproc)" --timeout 1500
}

build_and_test build-asan -DCMAKE_BUILD_TYPE=Debug -DUZ_SANITIZE=ON -DUZ_BUILD_BENCHMARKS=OFF
# GCC warns differently at -O3 (-Wmaybe-uninitialized needs the optimiser), and the
# benchmarks are built only here.
build_and_test build-release -DCMAKE_BUILD_TYPE=Release
