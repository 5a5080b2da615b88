#!/usr/bin/env bash
# Whole-process benchmark of the panel against a bare JUCE window built in the same run: start to
# first paint, start to the device's state shown (the last paint while the program settles),
# resident memory, idle CPU and wake-ups, each as the median of several runs and as a ratio to
# the bare window, on a virtual display with a window manager. A third program, the bare window
# with the parts every build of the panel must have whatever it draws (its hidden About dialog
# made at construction, its two fader groups' pointer sampling), shows how much of the panel's
# cost those parts alone bring. The simulated microphone is silent, so that what is measured is
# the panel at rest, not its level meters following a moving signal (bench/process/meter_bench.sh
# measures those).
#
#   bash bench/process/start_bench.sh [BUILD_FOLDER] [RUNS] [SCALES]
#
# SCALES (default "1") lists desktop scales to run at; each is served as the XSETTINGS
# Gdk/WindowScalingFactor by xsettingsd, as GNOME and KDE serve it. The display is Xorg's virtual
# one (installed here when missing), a 60 Hz output as a monitor is: the framework paces its
# repaints by the display's rate and reads the desktop's scale only for such outputs. Nothing
# here is a test: the figures depend on the machine and its load; the runs of both programs
# alternate, so load falls on both alike.
set -euo pipefail
top="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
build="$(cd "${1:-$top/build}" && pwd)"
runs="${2:-5}"
scales="${3:-1}"
settle=3
idle=${KESTROLA_BENCH_IDLE_SECONDS:-5}

# shellcheck source=scripts/packages.sh
source "$top/scripts/packages.sh"
kestrola_install_packages "${KESTROLA_BENCH_DISPLAY_PACKAGES[@]}"

export KESTROLA_E2E_ARTIFACTS="$build/bench-artifacts" E2E_DISPLAY_SERVER=dummy
# shellcheck source=tests/e2e/lib.sh
source "$top/tests/e2e/lib.sh"
e2e_start_display
e2e_fresh_home
xdotool mousemove 1 1

watch_once()
{
    "$build/bench/kestrola-start-watcher" "$1" "$settle" "$idle" "${@:2}"
}

results="$(mktemp)"
for scale in $scales; do
    # Every scale is served by an XSETTINGS daemon, 1 too, with the theme's name, as on a
    # desktop (without them the framework asks gsettings instead, two child processes before the
    # first paint).
    e2e_start_settings_daemon "$scale"
    for run in $(seq "$runs"); do
        echo "scale=$scale program=bare $(watch_once "Bare window" "$build/bench/kestrola-bare-window")" >>"$results"
        echo "scale=$scale program=required $(watch_once "Bare window" "$build/bench/kestrola-bare-window" --with-required-parts)" >>"$results"
        rm -rf "$E2E_HOME/.config"
        echo "scale=$scale program=panel $(HOME="$E2E_HOME" XDG_CONFIG_HOME= XDG_RUNTIME_DIR="$E2E_HOME/run" \
            KESTROLA_BACKEND=sim KESTROLA_SIM_SOCKET="$E2E_SIM_SOCKET" KESTROLA_SIM_SIGNAL=-200 watch_once "Kestrola v" "$build/kestrola" 2>/dev/null)" >>"$results"
    done
done

python3 - "$results" <<PY
import statistics, sys
rows = [dict(kv.split("=") for kv in line.split()) for line in open(sys.argv[1]) if "first_paint_ms" in line]
measures = [("first_paint_ms", "start to first paint (ms)"), ("last_paint_ms", "start to device state shown (ms)"),
            ("rss_kib", "resident memory (KiB)"), ("idle_cpu_ms", "idle CPU (ms)"),
            ("idle_wakeups", "idle wake-ups")]
ratio = lambda a, b: a / b if b else float("nan")
for scale in sorted({r["scale"] for r in rows}):
    print(f"desktop scale {scale}: ratios to the bare window; 'required' is the bare window with the panel's required parts")
    for key, label in measures:
        median = {p: statistics.median(float(r[key]) for r in rows if r["scale"] == scale and r["program"] == p)
                  for p in ("bare", "required", "panel")}
        print(f"  {label:34} bare {median['bare']:8.1f}   required {median['required']:8.1f} ({ratio(median['required'], median['bare']):4.2f})"
              f"   panel {median['panel']:8.1f} ({ratio(median['panel'], median['bare']):4.2f})")
    print(f"  (medians of {sum(1 for r in rows if r['scale'] == scale and r['program'] == 'panel')} runs; idle interval $idle s)")
PY
rm -f "$results"
