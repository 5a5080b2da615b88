#!/usr/bin/env bash
# Builds everything and runs every test: unit tests, end-to-end tests under Xvfb, sanitizer runs.
set -euo pipefail
top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
# shellcheck source=scripts/packages.sh
source "$top/scripts/packages.sh"

kestrola_install_packages "${KESTROLA_BUILD_PACKAGES[@]}" "${KESTROLA_RUN_PACKAGES[@]}" "${KESTROLA_TEST_PACKAGES[@]}"
kestrola_build -DKESTROLA_BUILD_TESTS=ON

# Unit tests that build windows need an X display; end-to-end tests start their own.
cd "$top/build"
read -ra parallel <<<"$(kestrola_ctest_parallel)"
xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp -noreset" ctest "${parallel[@]}" --output-on-failure "$@"
