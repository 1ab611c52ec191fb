#!/usr/bin/env bash
# Installs what is missing, builds the optimised program into build/bin and starts it.
# Without arguments the wizard starts; with arguments they go to the command-line front end.
set -euo pipefail
cd "$(dirname "$0")"
source scripts/setup.sh
uz_install_packages

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DUZ_SANITIZE=OFF >/dev/null
# Only the two programs; ./test.sh builds the tests.
cmake --build build -j"$(nproc)" --target uzeredidiz uzeredidiz-cli

if [ $# -gt 0 ]; then
    exec build/bin/uzeredidiz-cli "$@"
fi
if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ] || [ -n "${QT_QPA_PLATFORM:-}" ]; then
    exec build/bin/uzeredidiz
fi
echo "No display found; the command-line front end is available:" >&2
exec build/bin/uzeredidiz-cli --help
