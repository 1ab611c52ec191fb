#!/usr/bin/env bash
# Wall time and peak memory of a folder job of the CLI: the real documents of the shared
# corpus copied COPIES times (default 20) into a scratch folder under /tmp, run with
# --jobs 1, with --jobs 2, and through docs/scale/uzeredidiz-parallel.sh with this machine as
# the only host. Prints one line per run; outputs are checked to be byte-identical.
#
#   bench/folder_jobs.sh CLI [COPIES]      (CLI: an optimised build of uzeredidiz-cli)
set -euo pipefail
cli=$(realpath "$1")
copies=${2:-20}
here=$(cd "$(dirname "$0")/.." && pwd)
corpus=$here/../shared/corpus/real
[ -d "$corpus" ] || { echo "corpus folder $corpus is missing" >&2; exit 2; }

work=$(mktemp -d /tmp/uz-folder-bench.XXXXXX)
trap 'rm -rf "$work"' EXIT
for ((i = 0; i < copies; i++)); do
    mkdir -p "$work/in/copy$i"
    for file in "$corpus"/*.pdf; do
        # A distinct name per copy, so the flat output of a folder job holds every result.
        cp "$file" "$work/in/copy$i/$i-$(basename "$file")"
    done
done
echo ":" >"$work/hosts"
export SOURCE_DATE_EPOCH=1700000000
echo "files: $(find "$work/in" -name '*.pdf' | wc -l), bytes: $(du -sb "$work/in" | cut -f1)"
echo "load before: $(cut -d' ' -f1-3 /proc/loadavg)"

# Runs a command under /usr/bin/time -v; prints its wall time and peak resident memory.
measure() {
    local name=$1
    shift
    /usr/bin/time -v "$@" >"$work/$name.out" 2>"$work/$name.time" || {
        cat "$work/$name.time" >&2; exit 1; }
    local wall rss user system
    wall=$(sed -n 's/.*Elapsed (wall clock) time (h:mm:ss or m:ss): //p' "$work/$name.time")
    rss=$(sed -n 's/.*Maximum resident set size (kbytes): //p' "$work/$name.time")
    user=$(sed -n 's/.*User time (seconds): //p' "$work/$name.time")
    system=$(sed -n 's/.*System time (seconds): //p' "$work/$name.time")
    printf '%-10s wall %s  cpu %ss user + %ss system  peak RSS %s MB  load %s\n' "$name" \
        "$wall" "$user" "$system" "$((rss / 1024))" "$(cut -d' ' -f1 /proc/loadavg)"
}

measure jobs1 "$cli" --quiet --jobs 1 "$work/in" "$work/jobs1"
measure jobs2 "$cli" --quiet --jobs 2 "$work/in" "$work/jobs2"
# GNU parallel's peak is that of its largest child plus its own; time -v reports the largest
# single process of the tree.
UZEREDIDIZ_CLI=$cli measure parallel \
    "$here/docs/scale/uzeredidiz-parallel.sh" "$work/in" "$work/parallel" "$work/hosts"

cmp "$work/jobs1.out" "$work/jobs2.out"
diff -r "$work/jobs1" "$work/jobs2" >/dev/null
for file in "$work"/parallel/*/*.pdf; do
    cmp -s "$file" "$work/jobs1/$(basename "$file")" || { echo "differs: $file" >&2; exit 1; }
done
echo "outputs byte-identical across the three runs"
