#!/usr/bin/env bash
# Checks that every C++ file of the checkout is laid out as .clang-format says. Exits 77 (a
# skipped test) where the check cannot be trusted: no git checkout, or a clang-format of
# another major version than the one the tree is formatted with (versions lay out differently).
set -euo pipefail
cd "$(dirname "$0")/.."
readonly wanted_major=14
if ! command -v clang-format >/dev/null || ! git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    echo "clang-format or a git checkout is missing: not checked"
    exit 77
fi
major=$(clang-format --version | sed -n 's/.*version \([0-9]*\)\..*/\1/p')
if [ "$major" != "$wanted_major" ]; then
    echo "clang-format $major lays out differently from $wanted_major: not checked"
    exit 77
fi
git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format --dry-run -Werror
