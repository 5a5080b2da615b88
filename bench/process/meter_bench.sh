#!/usr/bin/env bash
# What the level meters cost while they run: the panel on the emulated microphone showing its
# meters, against pavucontrol showing its peak meter for the same source, in the same run. Each
# side's figure includes the sound server's share, measured with the program. The source is the
# tone PCM plugin of the test tree served by a private sound server:
#   pipewire    (the default) the PipeWire daemon and its PulseAudio server (pipewire-pulse,
#               through which pavucontrol works); this script links the streams to the source as a
#               session manager would;
#   pulseaudio  a PulseAudio daemon alone, as on a desktop without PipeWire.
# Printed: CPU time and wake-ups (context switches of all the threads) per second, as medians of
# the runs, and the panel's ratio to pavucontrol; then the program's own part of each, without the
# sound server.
#
#   bash bench/process/meter_bench.sh [BUILD_FOLDER] [SECONDS] [RUNS] [pipewire|pulseaudio]
#
# Needs the test build (-DKESTROLA_BUILD_TESTS=ON); installs pavucontrol (the bench packages of
# scripts/packages.sh) when it is missing. Nothing here is a test: the figures depend on the
# machine and its load; the two programs alternate, so load falls on both alike.
set -euo pipefail
top="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
build="$(cd "${1:-$top/build}" && pwd)"
seconds="${2:-10}"
runs="${3:-3}"
soundServer="${4:-pipewire}"
settle=3
case "$soundServer" in
    pipewire|pulseaudio) ;;
    *) echo "unknown sound server: $soundServer (pipewire or pulseaudio)" >&2; exit 2 ;;
esac

# shellcheck source=bench/process/bench_packages.sh
source "$top/bench/process/bench_packages.sh"
bench_install_packages

# On Xorg's virtual display, a 60 Hz output as a monitor is (see start_bench.sh).
export KESTROLA_E2E_ARTIFACTS="$build/bench-artifacts" E2E_DISPLAY_SERVER=dummy
# shellcheck source=tests/e2e/lib.sh
source "$top/tests/e2e/lib.sh"
trap 'e2e_cleanup; remove_bench_packages' EXIT
e2e_start_display
e2e_fresh_home
xdotool mousemove 1 1

export XDG_RUNTIME_DIR="$E2E_HOME/run" DBUS_SESSION_BUS_ADDRESS=disabled:
cat >"$E2E_HOME/tone.conf" <<CONF
pcm_type.kestrola_tone { lib "$build/tests/libasound_module_pcm_kestrola_tone.so" }
pcm.kestrola_tone { type kestrola_tone level -12 openers "$E2E_HOME/openers" }
CONF

start_pipewire()
{
    ALSA_CONFIG_PATH="$E2E_HOME/tone.conf" pipewire >"$E2E_HOME/pipewire.log" 2>&1 &
    server=$!
    E2E_PIDS+=("$server")
    wait_for 20 pw-cli info 0 || fail "PipeWire did not start"
    pipewire-pulse >"$E2E_HOME/pipewire-pulse.log" 2>&1 &
    pulse=$!
    E2E_PIDS+=("$pulse")
    wait_for 20 test -S "$XDG_RUNTIME_DIR/pulse/native" || fail "pipewire-pulse did not start"
    serverPids=("$server" "$pulse")
    serverNames="PipeWire and pipewire-pulse"
}

# The PulseAudio daemon serves the source as it serves a card's capture, named for card 0 (the
# emulated microphone's). The clients' cookie stays in the bench's folder.
start_pulseaudio()
{
    export PULSE_COOKIE="$E2E_HOME/pulse-cookie"
    cat >"$E2E_HOME/startup.pa" <<PA
load-module module-native-protocol-unix auth-anonymous=1
PA
    ALSA_CONFIG_PATH="$E2E_HOME/tone.conf" HOME="$E2E_HOME" pulseaudio --daemonize=no -n -F "$E2E_HOME/startup.pa" \
        --exit-idle-time=-1 --use-pid-file=no >"$E2E_HOME/pulseaudio.log" 2>&1 &
    server=$!
    E2E_PIDS+=("$server")
    wait_for 20 pactl info || fail "PulseAudio did not start"
    serverPids=("$server")
    serverNames="PulseAudio"
}

node_id()
{
    pw-cli ls Node | awk -v n="\"$1\"" '/^\tid/ { id = $2; sub(",", "", id) } $1 == "node.name" && $3 == n { print id }'
}
# Ports per channel, as the session manager's "dsp" mode gives them.
port_config()
{
    pw-cli set-param "$1" PortConfig "{ direction: $2, mode: dsp, monitor: false, control: false,
        format: { mediaType: audio, mediaSubtype: raw, format: F32P, rate: 48000, channels: $3, position: [ $4 ] } }" >/dev/null
}

# The microphone's source, on card 0 as the emulated microphone is; made afresh for each
# program, so that each finds the source as it is when nothing else records.
make_source()
{
    if [ "$soundServer" = pulseaudio ]; then
        pactl unload-module module-alsa-source 2>/dev/null || true
        pactl load-module module-alsa-source device=kestrola_tone source_name=kestrola-tone-source \
            rate=48000 source_properties=alsa.card=0 >/dev/null || fail "no source"
        return
    fi

    local old
    old="$(node_id kestrola-tone-source)"
    if [ -n "$old" ]; then
        pw-cli destroy "$old" >/dev/null
        wait_for 10 sh -c "! pw-cli ls Node | grep -q kestrola-tone-source" || fail "the old source node stayed"
    fi
    pw-cli create-node adapter '{ factory.name=api.alsa.pcm.source node.name=kestrola-tone-source media.class=Audio/Source
        api.alsa.path=kestrola_tone api.alsa.card=0 object.linger=true }' >/dev/null
    wait_for 10 sh -c "pw-cli ls Node | grep -q kestrola-tone-source" || fail "no source node"
    port_config "$(node_id kestrola-tone-source)" Output 2 "FL FR"
    sourceSerial="$(pw-cli info "$(node_id kestrola-tone-source)" | awk -F'"' '/object.serial/ { print $2 }')"
}

# The ids of stream nodes that capture from the source and have no link yet.
unlinked_streams()
{
    pw-cli ls Node | awk '/^\tid/ { id = $2; sub(",", "", id) } $1 == "media.class" && $3 == "\"Stream/Input/Audio\"" { print id }' |
        while read -r id; do
            info="$(pw-cli info "$id")"
            if grep -q "target.object = \"$sourceSerial\"\|target.object = \"kestrola-tone-source\"" <<<"$info" \
                || grep -q 'node.name = "kestrola-meter-input"' <<<"$info"; then
                pw-link -l | grep -q "|-> .*$(awk -F'"' '/node.name/ { print $2; exit }' <<<"$info"):" || echo "$id"
            fi
        done
}
link_streams()
{
    # PulseAudio connects a stream to the source it names.
    [ "$soundServer" = pulseaudio ] && return 0
    local id name channels
    for id in $(unlinked_streams); do
        name="$(pw-cli info "$id" | awk -F'"' '/node.name/ { print $2; exit }')"
        channels="$(pw-cli info "$id" | awk -F'"' '/audio.channels/ { print $2; exit }')"
        if [ "$name" = "kestrola-meter-input" ]; then
            port_config "$id" Input 2 "FL FR"
            wait_for 5 sh -c "pw-link -i | grep -q '^$name:input_FR'"
            pw-link kestrola-tone-source:capture_FL "$name:input_FL"
            pw-link kestrola-tone-source:capture_FR "$name:input_FR"
        else
            port_config "$id" Input 1 MONO
            wait_for 5 sh -c "pw-link -i | grep -q '^$name:input_MONO'"
            pw-link kestrola-tone-source:capture_FL "$name:input_MONO"
        fi
    done
}
wait_linked()
{
    if [ "$soundServer" = pulseaudio ]; then
        wait_for 20 sh -c "pactl list short source-outputs | grep -q ."
        return
    fi
    wait_for 20 sh -c "pw-link -l | grep -q '|-> $1:'" || { link_streams; wait_for 20 sh -c "pw-link -l | grep -q '|-> $1:'"; }
}

# What the server shows of the source and the links, for a run that cannot be measured.
show_server_state()
{
    if [ "$soundServer" = pulseaudio ]; then
        pactl list short sources; pactl list short source-outputs
    else
        pw-cli info "$(node_id kestrola-tone-source)"; pw-link -l
    fi
}

source_running()
{
    if [ "$soundServer" = pulseaudio ]; then
        pactl list short sources | grep kestrola-tone-source | grep -q RUNNING
        return
    fi
    pw-cli info "$(node_id kestrola-tone-source)" | grep -q 'state: "running"'
}

# CPU time (ms) and context switches of the given processes, all threads, over the interval.
measure()
{
    python3 - "$seconds" "$@" <<'PY'
import glob, os, sys, time
seconds, pids = float(sys.argv[1]), sys.argv[2:]
tick = os.sysconf("SC_CLK_TCK")
def sample(pid):
    fields = open(f"/proc/{pid}/stat").read().rsplit(")", 1)[1].split()
    cpu, switches = int(fields[11]) + int(fields[12]), 0
    for status in glob.glob(f"/proc/{pid}/task/*/status"):
        try:
            for line in open(status):
                if line.startswith(("voluntary_ctxt_switches", "nonvoluntary_ctxt_switches")):
                    switches += int(line.split()[1])
        except FileNotFoundError:
            pass
    return cpu, switches
before = [sample(pid) for pid in pids]; time.sleep(seconds); after = [sample(pid) for pid in pids]
cpu = [(a[0] - b[0]) * 1000 / tick / seconds for a, b in zip(after, before)]
wakeups = [(a[1] - b[1]) / seconds for a, b in zip(after, before)]
print(f"cpu_ms_per_s={sum(cpu):.2f} wakeups_per_s={sum(wakeups):.1f} "
      f"program_cpu_ms_per_s={cpu[0]:.2f} program_wakeups_per_s={wakeups[0]:.1f}")
PY
}

if [ "$soundServer" = pulseaudio ]; then start_pulseaudio; else start_pipewire; fi

results="$(mktemp)"
for run in $(seq "$runs"); do
    # The panel, with its meters on screen.
    make_source
    KESTROLA_BACKEND=linux HOME="$E2E_HOME" XDG_CONFIG_HOME= umockdev-wrapper "$build/tests/kestrola-testbed" \
        --folder-file "$E2E_HOME/testbed" -- "$build/kestrola" >>"$E2E_HOME/panel.log" 2>&1 &
    wrapper=$!
    E2E_PIDS+=("$wrapper")
    e2e_wait_window "Kestrola v" 30 >/dev/null || exit 1
    wait_for 10 pgrep -f "^$build/kestrola\$" || fail "no panel process"
    # The newest: a panel left over from an earlier run must not be measured instead.
    panel="$(pgrep -n -f "^$build/kestrola\$")"
    link_streams
    wait_linked kestrola-meter-input || fail "the panel's meter stream never came"
    sleep "$settle"
    # The source starts once a stream links; it may take its time after the settling.
    wait_for 10 source_running || { show_server_state >&2; fail "the source does not run for the panel's meters"; }
    echo "program=panel $(measure "$panel" "${serverPids[@]}")" >>"$results"
    kill "$panel" 2>/dev/null || true
    wait_for 10 sh -c "! kill -0 $wrapper" || kill "$wrapper"

    # pavucontrol, on its input devices with the source's peak meter.
    make_source
    pavucontrol --tab=4 >>"$E2E_HOME/pavucontrol.log" 2>&1 &
    pavu=$!
    E2E_PIDS+=("$pavu")
    e2e_wait_window "Volume Control" 30 >/dev/null || exit 1
    if [ "$soundServer" = pipewire ]; then
        wait_for 20 sh -c "pw-cli ls Node | grep -q 'PulseAudio Volume Control'" || fail "pavucontrol made no peak stream"
    fi
    link_streams
    wait_linked "PulseAudio Volume Control" || fail "pavucontrol's peak stream never came"
    sleep "$settle"
    wait_for 10 source_running || { show_server_state >&2; fail "the source does not run for pavucontrol's meter"; }
    echo "program=pavucontrol $(measure "$pavu" "${serverPids[@]}")" >>"$results"
    kill "$pavu"
    wait_for 10 sh -c "! kill -0 $pavu" || kill -9 "$pavu"
done

python3 - "$results" "$seconds" "$serverNames" <<'PY'
import statistics, sys
rows = [dict(kv.split("=") for kv in line.split()) for line in open(sys.argv[1])]
print(f"level meters on one source, each with the sound server's share ({sys.argv[3]}):")
for key, label in (("cpu_ms_per_s", "CPU (ms per second)"), ("wakeups_per_s", "wake-ups (per second)"),
                   ("program_cpu_ms_per_s", "  of which the program"), ("program_wakeups_per_s", "  of which the program")):
    median = {p: statistics.median(float(r[key]) for r in rows if r["program"] == p) for p in ("panel", "pavucontrol")}
    ratio = median["panel"] / median["pavucontrol"] if median["pavucontrol"] else float("nan")
    print(f"  {label:24} panel {median['panel']:8.1f}   pavucontrol {median['pavucontrol']:8.1f}   ratio {ratio:5.2f}")
print(f"  (medians of {sum(1 for r in rows if r['program'] == 'panel')} runs of {sys.argv[2]} s each)")
PY
rm -f "$results"
