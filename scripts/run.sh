#!/usr/bin/env bash
# Builds the panel and runs it with the simulated Kestrola (unless KESTROLA_BACKEND says otherwise).
# With no display, runs it on a virtual one for a few seconds and saves a screenshot.
set -euo pipefail
top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
# shellcheck source=scripts/packages.sh
source "$top/scripts/packages.sh"

kestrola_install_packages "${KESTROLA_BUILD_PACKAGES[@]}" "${KESTROLA_RUN_PACKAGES[@]}"
kestrola_build

export KESTROLA_BACKEND="${KESTROLA_BACKEND:-sim}"

if [ -n "${DISPLAY:-}" ]; then
    exec "$top/build/kestrola" "$@"
fi

# The end-to-end helpers check each step themselves and stop with a message on failure.
set +e +o pipefail
source "$top/tests/e2e/lib.sh"
e2e_start_display
e2e_start_app "$@"
wid=$(e2e_wait_window "Kestrola v" 20) || exit 1
sleep 3   # let the simulated microphone come up and the panel settle before the picture is taken
shot="$top/build/kestrola-screenshot.png"
# The window with the frame the window manager drew around it, cut out of the virtual screen.
read -r x y w h < <(e2e_geometry "$wid")
read -r left right above below < <(xprop -id "$wid" _NET_FRAME_EXTENTS | sed -n 's/.*= *//p' | tr -d ',')
left="${left:-0}" right="${right:-0}" above="${above:-0}" below="${below:-0}"
import -window root -crop "$((w + left + right))x$((h + above + below))+$((x - left))+$((y - above))" +repage "$shot" \
    || { echo "No screenshot could be taken" >&2; exit 1; }
echo "Screenshot of the panel: $shot"
