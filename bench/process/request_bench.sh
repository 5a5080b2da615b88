#!/usr/bin/env bash
# How fast a request from the command line is, for a key bound to it: the whole process of
# "kestrola --set input-mute=toggle", from its start to its exit, which comes after the device was
# written; with the panel running (the panel makes the change and answers), without it on the
# simulated microphone, and without it on the Linux backend against the emulated microphone (ALSA
# through the test tree's control plugin, udev a umockdev testbed). Beside them the panel's own
# start as a script sees it: from its start until it answers "--status". Percentiles of RUNS runs
# each; nothing here is a test.
#
#   bash bench/process/request_bench.sh [BUILD_FOLDER] [RUNS]
#
# The build folder must hold the tests (the Linux run needs the testbed); the display is Xvfb.
set -euo pipefail
top="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
build="$(cd "${1:-$top/build}" && pwd)"
runs="${2:-200}"

export KESTROLA_BIN="$build/kestrola" KESTROLA_E2E_ARTIFACTS="$build/bench-artifacts"
# shellcheck source=tests/e2e/lib.sh
source "$top/tests/e2e/lib.sh"
e2e_fresh_home
results="$E2E_HOME/results"

# Times RUNS runs of the program with these arguments; one line "LABEL ms ms ..." to the results.
timed_runs()
{
    local label="$1"; shift
    python3 - "$label" "$runs" "$@" >>"$results" <<'PY'
import subprocess, sys, time
label, runs, command = sys.argv[1], int(sys.argv[2]), sys.argv[3:]
times = []
for _ in range(runs):
    start = time.perf_counter()
    done = subprocess.run(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    times.append((time.perf_counter() - start) * 1000.0)
    if done.returncode != 0:
        sys.exit(f"{label}: {' '.join(command)} exited with {done.returncode}")
print(label, " ".join(f"{t:.2f}" for t in times))
PY
}

in_home() { env -u DISPLAY HOME="$E2E_HOME" XDG_CONFIG_HOME= XDG_RUNTIME_DIR="$E2E_HOME/run" KESTROLA_BACKEND=sim "$@"; }

# Without a panel, on the simulated microphone.
timed_runs "no-panel-sim" env -u DISPLAY HOME="$E2E_HOME" XDG_CONFIG_HOME= XDG_RUNTIME_DIR="$E2E_HOME/run" KESTROLA_BACKEND=sim \
    "$KESTROLA_BIN" --set input-mute=toggle

# Without a panel, on the Linux backend: the runs happen under the testbed, which makes the
# emulated microphone for its program only.
HOME="$E2E_HOME" XDG_CONFIG_HOME= XDG_RUNTIME_DIR="$E2E_HOME/run" KESTROLA_BACKEND=linux \
    DBUS_SYSTEM_BUS_ADDRESS="unix:path=$E2E_HOME/no-bus" RUNS="$runs" RESULTS="$results" KESTROLA_BIN="$KESTROLA_BIN" \
    umockdev-wrapper "$build/tests/kestrola-testbed" --folder-file "$E2E_HOME/testbed" -- \
    bash -c "$(declare -f timed_runs); runs=\$RUNS results=\$RESULTS; timed_runs no-panel-linux env -u DISPLAY \"\$KESTROLA_BIN\" --set input-mute=toggle" \
    >/dev/null 2>"$E2E_HOME/testbed.err" || { cat "$E2E_HOME/testbed.err"; exit 1; }

# With the panel running: its start until it answers, then the requests it makes.
e2e_start_display
python3 - "$runs" >>"$results" <<PY
import os, subprocess, sys, time
env = dict(os.environ, HOME="$E2E_HOME", XDG_CONFIG_HOME="", XDG_RUNTIME_DIR="$E2E_HOME/run", KESTROLA_BACKEND="sim")
starts = []
for _ in range(max(3, int(sys.argv[1]) // 20)):
    start = time.perf_counter()
    panel = subprocess.Popen(["$KESTROLA_BIN"], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    quiet = dict(env); quiet.pop("DISPLAY", None)
    deadline = start + 30
    while subprocess.run(["$KESTROLA_BIN", "--status"], env=quiet, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode != 0:
        if time.perf_counter() > deadline:
            sys.exit("the panel did not answer within 30 s")
        time.sleep(0.005)
    starts.append((time.perf_counter() - start) * 1000.0)
    panel.terminate()
    panel.wait()
print("panel-start-to-answer", " ".join(f"{t:.2f}" for t in starts))
PY
e2e_start_app
wait_for 30 in_home "$KESTROLA_BIN" --status >/dev/null 2>&1
timed_runs "with-panel" env -u DISPLAY HOME="$E2E_HOME" XDG_CONFIG_HOME= XDG_RUNTIME_DIR="$E2E_HOME/run" "$KESTROLA_BIN" --set input-mute=toggle

python3 - "$results" <<'PY'
import sys
def percentile(values, p):
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(round(p / 100.0 * (len(ordered) - 1))))]
names = {
    "with-panel": "kestrola --set input-mute=toggle, panel running (sim)",
    "no-panel-sim": "kestrola --set input-mute=toggle, no panel (sim)",
    "no-panel-linux": "kestrola --set input-mute=toggle, no panel (Linux backend, emulated card)",
    "panel-start-to-answer": "panel start until it answers --status (sim)",
}
print(f"{'what':<75} {'runs':>5} {'p50 ms':>8} {'p99 ms':>8} {'max ms':>8}")
for line in open(sys.argv[1]):
    label, *values = line.split()
    values = [float(v) for v in values]
    print(f"{names.get(label, label):<75} {len(values):>5} {percentile(values, 50):>8.1f} {percentile(values, 99):>8.1f} {max(values):>8.1f}")
PY
