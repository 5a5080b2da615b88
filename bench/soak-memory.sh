#!/usr/bin/env bash
# The soak scenario over 5,000 plug and unplug cycles (KESTROLA_SOAK_CYCLES to change it),
# reporting the panel's resident memory after a warm-up and at the end; the growth should stay
# under 1 MiB. Run it on the normal build, from the source folder: bash bench/soak-memory.sh
set -euo pipefail
top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${KESTROLA_BUILD_DIR:-$top/build}"
log="$(mktemp)"
trap 'rm -f "$log"' EXIT

KESTROLA_SOAK_CYCLES="${KESTROLA_SOAK_CYCLES:-5000}" KESTROLA_SOAK_MEMORY=1 \
    KESTROLA_BIN="$build/kestrola" KESTROLA_SIM_BIN="$build/kestrola-sim" \
    KESTROLA_E2E_LIB="$top/tests/e2e/lib.sh" KESTROLA_E2E_ARTIFACTS="$build/e2e-artifacts" \
    bash "$top/tests/e2e/scenarios/soak.sh" | tee "$log"

before=$(awk '/^resident after/ { print $(NF - 1); exit }' "$log")
after=$(awk '/^resident after/ { value = $(NF - 1) } END { print value }' "$log")
growth=$((after - before))
echo "resident memory grew by $growth KiB"
[ "$growth" -lt 1024 ] || { echo "more than 1 MiB" >&2; exit 1; }
