#!/usr/bin/env bash
# What a window left open all day costs while nothing happens in it: CPU and wake-ups a second of
# the panel (the simulated microphone silent, its meters open and at rest; and unplugged, the panel
# blank), of a bare JUCE window built in the same run, and of pavucontrol showing its peak meter
# for a source, each shown and then minimised, in the same run. With a second build folder (an
# earlier version, built with the tests), its panel and bare window run too, for before and after
# side by side.
#
#   bash bench/process/idle_bench.sh [BUILD_FOLDER] [SECONDS] [RUNS] [EARLIER_BUILD_FOLDER]
#
# Each figure is the program's own process, all its threads: CPU time as a share of one core, and
# wake-ups as context switches (each is a wake-up or a preemption), per second, as medians of the
# runs. pavucontrol's meter needs a sound server: a private PulseAudio daemon serves the tone PCM
# plugin of the test tree as a source (the server's own share is not counted; the panel's
# simulated meters have no server). The display is Xorg's virtual one with a window manager and an
# XSETTINGS daemon, a 60 Hz output as a monitor is (see start_bench.sh). pavucontrol is installed
# for the run and removed afterwards (see meter_bench.sh). Nothing here is a test: the figures
# depend on the machine and its load; the programs alternate, so load falls on all alike.
set -euo pipefail
top="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
build="$(cd "${1:-$top/build}" && pwd)"
seconds="${2:-15}"
runs="${3:-2}"
earlier="${4:+$(cd "$4" && pwd)}"
settle=3

# shellcheck source=bench/process/bench_packages.sh
source "$top/bench/process/bench_packages.sh"
bench_install_packages

export KESTROLA_E2E_ARTIFACTS="$build/bench-artifacts" E2E_DISPLAY_SERVER=dummy
# shellcheck source=tests/e2e/lib.sh
source "$top/tests/e2e/lib.sh"
trap 'e2e_cleanup; remove_bench_packages' EXIT
e2e_start_display
e2e_fresh_home
e2e_start_settings_daemon 1
xdotool mousemove 1 1

# The source for pavucontrol's meter, served by a PulseAudio daemon of the bench's own.
export XDG_RUNTIME_DIR="$E2E_HOME/run" DBUS_SESSION_BUS_ADDRESS=disabled: PULSE_COOKIE="$E2E_HOME/pulse-cookie"
cat >"$E2E_HOME/tone.conf" <<CONF
pcm_type.kestrola_tone { lib "$build/tests/libasound_module_pcm_kestrola_tone.so" }
pcm.kestrola_tone { type kestrola_tone level -12 openers "$E2E_HOME/openers" }
CONF
printf 'load-module module-native-protocol-unix auth-anonymous=1\n' >"$E2E_HOME/startup.pa"
ALSA_CONFIG_PATH="$E2E_HOME/tone.conf" HOME="$E2E_HOME" pulseaudio --daemonize=no -n -F "$E2E_HOME/startup.pa" \
    --exit-idle-time=-1 --use-pid-file=no >"$E2E_HOME/pulseaudio.log" 2>&1 &
E2E_PIDS+=("$!")
wait_for 20 pactl info || fail "PulseAudio did not start"
pactl load-module module-alsa-source device=kestrola_tone source_name=kestrola-tone-source rate=48000 >/dev/null \
    || fail "no source for pavucontrol's meter"

# CPU (% of one core) and wake-ups per second of the process, all threads, over the interval:
# "CPU|WAKE-UPS".
measure()
{
    python3 - "$seconds" "$1" <<'PY'
import glob, sys, time
seconds, pid = float(sys.argv[1]), sys.argv[2]
def sample():
    cpu, switches = 0, 0
    for task in glob.glob(f"/proc/{pid}/task/*"):
        try:
            cpu += int(open(f"{task}/schedstat").read().split()[0])
            for line in open(f"{task}/status"):
                if line.startswith(("voluntary_ctxt_switches", "nonvoluntary_ctxt_switches")):
                    switches += int(line.split()[1])
        except (FileNotFoundError, ProcessLookupError):
            pass
    return cpu, switches
before = sample(); time.sleep(seconds); after = sample()
print(f"{(after[0] - before[0]) / 1e9 / seconds * 100:.3f}|{(after[1] - before[1]) / seconds:.1f}")
PY
}

# Measures a program shown, then minimised: NAME TITLE COMMAND..., where the window's title
# starts with TITLE. Adds "NAME|shown CPU|shown wake-ups|minimised CPU|minimised wake-ups".
measure_program()
{
    local name="$1" title="$2" wid
    shift 2
    "$@" >>"$E2E_HOME/$name.log" 2>&1 &
    local pid=$!
    E2E_PIDS+=("$pid")
    wid=$(e2e_wait_window "$title" 30) || fail "$name showed no window"
    sleep "$settle"
    local shown minimised
    shown="$(measure "$pid")"
    xdotool windowminimize --sync "$wid" >/dev/null 2>&1 || xdotool windowminimize "$wid"
    sleep "$settle"
    minimised="$(measure "$pid")"
    echo "$name|$shown|$minimised" >>"$results"
    kill "$pid" 2>/dev/null || true
    wait_for 10 sh -c "! kill -0 $pid" || kill -9 "$pid" 2>/dev/null || true
}

# Runs in the background job's own shell, which becomes the panel, so that the job's process is
# the one measured.
run_panel()
{
    rm -rf "$E2E_HOME/.config"
    exec env HOME="$E2E_HOME" XDG_CONFIG_HOME= KESTROLA_BACKEND=sim KESTROLA_SIM_SOCKET="$E2E_SIM_SOCKET" KESTROLA_SIM_SIGNAL=-200 "$@"
}

results="$(mktemp)"
for run in $(seq "$runs"); do
    for folder in "$build" ${earlier:+"$earlier"}; do
        suffix=""
        [ "$folder" = "$build" ] || suffix=" (earlier)"
        measure_program "panel$suffix" "Kestrola v" run_panel "$folder/kestrola"
        measure_program "panel unplugged$suffix" "Kestrola v" run_panel env KESTROLA_SIM_ATTACHED=0 "$folder/kestrola"
        measure_program "bare window$suffix" "Bare window" "$folder/bench/kestrola-bare-window"
    done
    measure_program "pavucontrol" "Volume Control" pavucontrol --tab=4
done

python3 - "$results" "$seconds" <<'PY'
import statistics, sys
keys = ("shown CPU", "shown wake-ups", "minimised CPU", "minimised wake-ups")
rows = [dict(zip(("program",) + keys, line.rstrip("\n").split("|"))) for line in open(sys.argv[1])]
programs = list(dict.fromkeys(r["program"] for r in rows))
median = {p: {k: statistics.median(float(r[k]) for r in rows if r["program"] == p) for k in keys} for p in programs}
print("a window left open, nothing happening in it (the program's own process, all threads):")
print(f"  {'program':28} {'shown: CPU':>11} {'shown: wake-ups/s':>18} {'minimised: CPU':>15} {'minimised: wake-ups/s':>22}")
for p in programs:
    m = median[p]
    print(f"  {p:28} {m[keys[0]]:10.2f}% {m[keys[1]]:18.1f} {m[keys[2]]:14.2f}% {m[keys[3]]:22.1f}")
if "panel" in median and "pavucontrol" in median:
    panel, pavu = median["panel"], median["pavucontrol"]
    ratio = lambda a, b: a / b if b else float("nan")
    print(f"  panel minimised: {panel[keys[3]]:.1f} wake-ups/s (goal at most 10), CPU {ratio(panel[keys[2]], pavu[keys[2]]):.2f}x pavucontrol's (goal at most 0.2x)")
    print(f"  panel shown, silent: {panel[keys[1]]:.1f} wake-ups/s against pavucontrol's {pavu[keys[1]]:.1f} with its meter (goal: no more)")
print(f"  (medians of {sum(1 for r in rows if r['program'] == programs[0])} runs of {sys.argv[2]} s each)")
PY
rm -f "$results"
