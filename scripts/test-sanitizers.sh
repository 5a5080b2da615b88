#!/usr/bin/env bash
# Builds everything with AddressSanitizer and UndefinedBehaviorSanitizer (clang) in
# build-sanitizers/ and runs every test there, end-to-end scenarios included. Any sanitizer
# report from any process the tests start fails the run, even one whose exit status a test
# does not look at. Arguments go to ctest.
set -euo pipefail
top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
# shellcheck source=scripts/packages.sh
source "$top/scripts/packages.sh"

kestrola_install_packages "${KESTROLA_BUILD_PACKAGES[@]}" "${KESTROLA_RUN_PACKAGES[@]}" "${KESTROLA_TEST_PACKAGES[@]}"

build="$top/build-sanitizers"
export CCACHE_BASEDIR="$top"
if [ ! -f "$build/build.ninja" ]; then
    # No build type: -O1 keeps the run fast enough while the framework's assertions stay on.
    CC=clang-14 CXX=clang++-14 cmake -S "$top" -B "$build" -G Ninja \
        -DCMAKE_BUILD_TYPE= -DCMAKE_C_FLAGS="-O1 -g" -DCMAKE_CXX_FLAGS="-O1 -g" \
        -DKESTROLA_SANITIZERS=ON -DKESTROLA_BUILD_TSAN_TEST=OFF >/dev/null
fi
cmake --build "$build" -j "$(nproc)"

reports="$build/sanitizer-reports"
rm -rf "$reports"
mkdir -p "$reports"
suppressions="$top/tests/sanitizers"
export ASAN_OPTIONS="detect_leaks=1:halt_on_error=1:log_path=$reports/asan"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:suppressions=$suppressions/ubsan.supp:log_path=$reports/ubsan"
export LSAN_OPTIONS="suppressions=$suppressions/lsan.supp:print_suppressions=0"

cd "$build"
status=0
xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp -noreset" ctest -j "$(nproc)" --output-on-failure "$@" || status=$?

if compgen -G "$reports/*" >/dev/null; then
    echo "Sanitizer reports:" >&2
    for report in "$reports"/*; do
        echo "--- $report" >&2
        cat "$report" >&2
    done
    status=1
fi
exit "$status"
