#!/usr/bin/env bash
# How soon the panel shows what happened: a change made elsewhere (kestrola-sim sets the left
# input level) until its readout is painted anew, and each move of a drag of the left input fader
# until the window's next paint, both after the window has rested a while. The changes are made
# with the pointer away from the window and resting over it (where the fader groups sample it).
# The panel shows a change on its refresh timer, 50 ms after the device's event, so no change
# should reach the readout sooner: the earliest of each is printed beside the median. The simulated
# microphone is silent, so the meters rest and paint nothing. With a second build folder (an
# earlier version, built with the tests), its panel runs too, for before and after side by side.
#
#   bash bench/process/latency_bench.sh [BUILD_FOLDER] [REPEATS] [EARLIER_BUILD_FOLDER]
#
# On the virtual display of start_bench.sh (60 Hz, window manager, XSETTINGS). A change's time
# includes starting kestrola-sim and its trip through the simulated microphone, the same for
# both versions. Printed as medians of the repeats. Nothing here is a test.
set -euo pipefail
top="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
build="$(cd "${1:-$top/build}" && pwd)"
repeats="${2:-20}"
earlier="${3:+$(cd "$3" && pwd)}"

# shellcheck source=scripts/packages.sh
source "$top/scripts/packages.sh"
kestrola_install_packages "${KESTROLA_BENCH_DISPLAY_PACKAGES[@]}"

export KESTROLA_E2E_ARTIFACTS="$build/bench-artifacts" E2E_DISPLAY_SERVER=dummy
export KESTROLA_LAYOUT_BIN="$build/tests/e2e/kestrola-layout-printer"
# shellcheck source=tests/e2e/lib.sh
source "$top/tests/e2e/lib.sh"
e2e_start_display
e2e_start_settings_daemon 1
xdotool mousemove 1 1
latency="$build/bench/kestrola-paint-latency"

results="$(mktemp)"
for folder in "$build" ${earlier:+"$earlier"}; do
    name="panel"
    [ "$folder" = "$build" ] || name="panel (earlier)"
    e2e_fresh_home
    KESTROLA_BIN="$folder/kestrola" KESTROLA_SIM_BIN="$folder/kestrola-sim" KESTROLA_SIM_SIGNAL=-200 e2e_start_app
    wid=$(e2e_wait_window "Kestrola v" 30) || exit 1
    KESTROLA_SIM_BIN="$folder/kestrola-sim" e2e_wait_panel_ready
    read -r wx wy ww wh < <(e2e_geometry "$wid")
    e2e_layout
    sleep 2

    read -r lx ly lw lh <<<"$inLeftLabel"
    for pointer in away over; do
        # Over the window: on the faceplate above the faders, where no control takes it.
        if [ "$pointer" = over ]; then xdotool mousemove $((wx + ww / 2)) $((wy + 12)); else xdotool mousemove 1 1; fi
        for i in $(seq "$repeats"); do
            sleep 0.5
            level=$(( (i % 2) * 6 - 3 ))
            echo "$name|change, pointer $pointer|$("$latency" change "$wid" "$lx" "$ly" "$lw" "$lh" \
                "$folder/kestrola-sim" --socket "$E2E_SIM_SOCKET" set in-volume "$level" "$level" | sed 's/latency_ms=//')" >>"$results"
        done
    done
    xdotool mousemove 1 1

    # The drag starts on the left input thumb at its present place, with pauses between the moves
    # longer than a frame (the window may rest between them) and then shorter.
    # From the bottom of the input's travel (its lowest gain), where a drag upwards has room.
    bottom="$inLeftFaderMin"
    "$folder/kestrola-sim" --socket "$E2E_SIM_SOCKET" set in-volume "$bottom" "$bottom" >/dev/null
    sleep 1
    thumbY=$(( $(e2e_thumb_y inLeftFader "$bottom") - wy ))
    for stepMs in 40 10; do
        for i in $(seq 3); do
            sleep 1
            "$folder/kestrola-sim" --socket "$E2E_SIM_SOCKET" set in-volume "$bottom" "$bottom" >/dev/null
            sleep 0.5
            line="$("$latency" drag "$wid" "$inLeftFaderX" "$thumbY" 20 "$stepMs")"
            echo "$name|drag $stepMs ms|$(sed 's/.*median_ms=\([^ ]*\).*/\1/' <<<"$line")" >>"$results"
        done
    done
    kill "$E2E_APP_PID" 2>/dev/null || true
    e2e_wait_exit "$E2E_APP_PID" 10
    rm -rf "$E2E_HOME"
done

python3 - "$results" "$repeats" <<'PY'
import statistics, sys
rows = [line.rstrip("\n").split("|") for line in open(sys.argv[1])]
print("from an event to the panel's paint, milliseconds (median, and the earliest of a change):")
for measure, label in (("change, pointer away", "a change made elsewhere, pointer away"),
                       ("change, pointer over", "a change made elsewhere, pointer over"),
                       ("drag 40 ms", "a drag's move to its paint, 40 ms apart"),
                       ("drag 10 ms", "a drag's move to its paint, 10 ms apart")):
    figures = []
    for p in dict.fromkeys(r[0] for r in rows):
        # A change whose paint never came within the tool's wait leaves its figure empty.
        values = [float(r[2]) for r in rows if r[0] == p and r[1] == measure and r[2]]
        earliest = f" (earliest {min(values):5.1f})" if measure.startswith("change") else ""
        figures.append(f"{p} {statistics.median(values):6.1f}{earliest}")
    print(f"  {label:42} {'   '.join(figures)}")
print(f"  ({sys.argv[2]} changes each; 3 drags of 20 moves each, the median move of each drag)")
PY
rm -f "$results"
