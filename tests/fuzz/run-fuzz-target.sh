#!/usr/bin/env bash
# Runs one fuzz target from its seed corpus for a while: FUZZER SEEDS WORK SECONDS.
# New inputs go to WORK/corpus, a crashing input to WORK/crash-*; the seeds are left as they are.
set -euo pipefail
fuzzer="$1" seeds="$2" work="$3" seconds="$4"
mkdir -p "$work/corpus"
exec "$fuzzer" "$work/corpus" "$seeds" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -artifact_prefix="$work/" -print_final_stats=1
