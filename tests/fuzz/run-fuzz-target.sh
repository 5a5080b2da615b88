#!/usr/bin/env bash
# Runs one fuzz target from its seed corpus: FUZZER SEEDS WORK SECONDS [RUNS].
# With RUNS (as the suite does), the target tries the same RUNS inputs every time, from a fixed
# seed and an empty working corpus, so a run fails only on what it failed on before. Without it,
# the target explores for SECONDS with a random seed, keeping new inputs in WORK/corpus.
# A crashing input goes to WORK/crash-* (or timeout-*, oom-*); the seeds are left as they are.
set -euo pipefail
fuzzer="$1" seeds="$2" work="$3" seconds="$4" runs="${5:-}"

if [[ -n "$runs" ]]; then
    corpus="$work/suite-corpus"
    rm -rf "$corpus"
    repeatable=(-seed=1 -runs="$runs")
else
    corpus="$work/corpus"
    repeatable=()
fi

mkdir -p "$corpus"
exec "$fuzzer" "$corpus" "$seeds" "${repeatable[@]}" -max_total_time="$seconds" -timeout=10 \
    -rss_limit_mb=2048 -artifact_prefix="$work/" -print_final_stats=1
