#!/usr/bin/env bash
# Compresses every PDF file under SOURCE into the same tree under OUTPUT with one
# uzeredidiz-cli call per file, spread by GNU parallel over the machines of SSHLOGINFILE
# (one "cores/user@host" per line; ":" is this machine). SOURCE and OUTPUT must be the same
# paths on every machine (a shared mount). The JSON report lines of all files come out on
# standard output in the order of the sorted file list; the exit status is the number of
# files that failed (GNU parallel's count, at most 101).
#
#   uzeredidiz-parallel.sh SOURCE OUTPUT SSHLOGINFILE [uzeredidiz-cli options...]
#
# UZEREDIDIZ_CLI names the program when it is not uzeredidiz-cli on the PATH of each machine;
# SOURCE_DATE_EPOCH, when set, is passed on to every call.
set -euo pipefail
if [ $# -lt 3 ]; then
    sed -n '2,12s/^# \{0,1\}//p' "$0" >&2
    exit 2
fi
source=$(realpath "$1")
output=$(realpath -m "$2")
hosts=$(realpath "$3")
shift 3
cli=${UZEREDIDIZ_CLI:-uzeredidiz-cli}

# Options and paths are quoted here once; GNU parallel quotes each file name itself.
options=
if [ $# -gt 0 ]; then
    options=$(printf ' %q' "$@")
fi
# SOURCE_DATE_EPOCH travels with the command, so remote hosts write the same dates.
clock=
if [ -n "${SOURCE_DATE_EPOCH:-}" ]; then
    clock="SOURCE_DATE_EPOCH=$(printf %q "$SOURCE_DATE_EPOCH") "
fi
command="mkdir -p $(printf %q "$output")/{//} && $clock$(printf %q "$cli") --quiet$options"
command+=" --report-json - $(printf %q "$source")/{} $(printf %q "$output")/{}"

cd "$source"
find . -type f -iname '*.pdf' -printf '%P\0' | LC_ALL=C sort -z |
    parallel -0 --will-cite --sshloginfile "$hosts" --jobs 100% --keep-order "$command"
