#!/usr/bin/env bash
# Builds everything with AddressSanitizer and UndefinedBehaviorSanitizer (clang) in
# build-sanitizers/ and runs every test there, end-to-end scenarios and the fuzz targets' short
# runs included. Any sanitizer report from any process the tests start fails the run, even one
# whose exit status a test does not look at. Arguments go to ctest.
set -euo pipefail
top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
# shellcheck source=scripts/packages.sh
source "$top/scripts/packages.sh"

kestrola_install_packages "${KESTROLA_BUILD_PACKAGES[@]}" "${KESTROLA_RUN_PACKAGES[@]}" "${KESTROLA_TEST_PACKAGES[@]}"

build="$top/build-sanitizers"
# The build type of the shipped program, NDEBUG included, so that the code checked is the code
# that ships (our code has no assert(); the framework's assertions only log). -O1 instead of -O2
# keeps the instrumented build and its runs quick enough for CI.
CC=clang-14 CXX=clang++-14 KESTROLA_BUILD_DIR="$build" kestrola_build \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -g -DNDEBUG" \
    -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g -DNDEBUG" \
    -DKESTROLA_BUILD_TESTS=ON -DKESTROLA_SANITIZERS=ON -DKESTROLA_BUILD_TSAN_TEST=OFF

reports="$build/sanitizer-reports"
rm -rf "$reports"
mkdir -p "$reports"
suppressions="$top/tests/sanitizers"
# The Linux backend's tests run under umockdev's preload, which comes before the sanitizer's
# runtime in the list of libraries; that order is harmless here (the preload only wraps files
# and sockets).
export ASAN_OPTIONS="detect_leaks=1:halt_on_error=1:verify_asan_link_order=0:log_path=$reports/asan"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:suppressions=$suppressions/ubsan.supp:log_path=$reports/ubsan"
export LSAN_OPTIONS="suppressions=$suppressions/lsan.supp:print_suppressions=0"

# Processes under umockdev's preload cannot write report files (see tests/sanitizers/umockdev-wrapper).
export PATH="$top/tests/sanitizers:$PATH"

cd "$build"
status=0
read -ra parallel <<<"$(kestrola_ctest_parallel)"
xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp -noreset" ctest "${parallel[@]}" --output-on-failure "$@" || status=$?

# Reports written to stderr, by processes under the preload, are in the tests' output.
if grep -E "ERROR: (AddressSanitizer|LeakSanitizer)|runtime error:" Testing/Temporary/LastTest.log >&2; then
    echo "Sanitizer reports in the tests' output (Testing/Temporary/LastTest.log)" >&2
    status=1
fi

if compgen -G "$reports/*" >/dev/null; then
    echo "Sanitizer reports:" >&2
    for report in "$reports"/*; do
        echo "--- $report" >&2
        cat "$report" >&2
    done
    status=1
fi
exit "$status"
