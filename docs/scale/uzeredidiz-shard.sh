#!/usr/bin/env bash
# One shard of a file list, for a Kubernetes Indexed Job: compresses the files of LIST (paths
# relative to SOURCE, one per line) whose line number modulo SHARDS equals
# JOB_COMPLETION_INDEX, each into the same relative path under OUTPUT, and writes their JSON
# report lines to OUTPUT/reports/shard-INDEX.jsonl. Exits 1 when a file failed.
#
#   SHARDS=8 JOB_COMPLETION_INDEX=3 uzeredidiz-shard.sh LIST SOURCE OUTPUT [cli options...]
set -euo pipefail
list=$1
source=$2
output=$3
shift 3
shards=${SHARDS:?set SHARDS to the number of completions}
index=${JOB_COMPLETION_INDEX:?set by the Indexed Job}
cli=${UZEREDIDIZ_CLI:-uzeredidiz-cli}

mkdir -p "$output/reports"
report=$output/reports/shard-$index.jsonl
: >"$report"
status=0
line=0
while IFS= read -r file || [ -n "$file" ]; do
    if [ $((line % shards)) -eq "$index" ] && [ -n "$file" ]; then
        mkdir -p "$(dirname "$output/$file")"
        "$cli" --quiet "$@" --report-json - "$source/$file" "$output/$file" >>"$report" || status=1
    fi
    line=$((line + 1))
done <"$list"
exit "$status"
