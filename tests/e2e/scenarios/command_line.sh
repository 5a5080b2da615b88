#!/usr/bin/env bash
# The microphone from a terminal: "kestrola --status" and "kestrola --set ..." with their exit
# statuses and output, made without a window when no panel runs (and no display is needed), and
# handed to the running panel when one does, which shows them at once; a panel that does not
# answer in time leaves the request unmade, and nothing else makes it.
source "$KESTROLA_E2E_LIB"
e2e_fresh_home

# Runs the program once without a display; leaves its status in $status and its output in
# $E2E_HOME/out and $E2E_HOME/err. Variables to set for it come before the arguments.
request()
{
    local settings=()
    while [[ "${1:-}" == *=* && "${1:-}" != -* ]]; do settings+=("$1"); shift; done
    status=0
    env -u DISPLAY HOME="$E2E_HOME" XDG_CONFIG_HOME= XDG_RUNTIME_DIR="$E2E_HOME/run" KESTROLA_BACKEND=sim \
        KESTROLA_SIM_SOCKET="$E2E_SIM_SOCKET" "${settings[@]}" timeout 20 "$KESTROLA_BIN" "$@" \
        >"$E2E_HOME/out" 2>"$E2E_HOME/err" || status=$?
}

# One row of the table: the exit status, what standard output and standard error must match
# (extended regular expressions, "" for empty), then the command line.
expect()
{
    local wanted="$1" out="$2" err="$3"
    shift 3
    request "$@"
    local said="kestrola $*: status $status, stdout: $(cat "$E2E_HOME/out"), stderr: $(cat "$E2E_HOME/err")"
    [ "$status" -eq "$wanted" ] || fail "$said (wanted status $wanted)"
    if [ -z "$out" ]; then [ ! -s "$E2E_HOME/out" ] || fail "$said (wanted no output)"
    else grep -Eq -- "$out" "$E2E_HOME/out" || fail "$said (wanted output matching $out)"; fi
    if [ -z "$err" ]; then [ ! -s "$E2E_HOME/err" ] || fail "$said (wanted nothing on stderr)"
    else grep -Eq -- "$err" "$E2E_HOME/err" || fail "$said (wanted stderr matching $err)"; fi
}

# Without a panel: each run has the simulated microphone as it starts (12 dB in, 0 dB out).
expect 0 '^Input gain:    12\.0 dB left, 12\.0 dB right$' ''  --status
expect 0 '^Monitoring:    OFF$'                            ''  --status
expect 0 '"input-gain": \[10\.0, 12\.5\]'                   ''  --set input-gain=10,12.5 --json
expect 0 '^Output level:  -6\.0 dB left, -6\.0 dB right$'  ''  --set output-level=-6
expect 0 '"input-mute": false, .*"output-mute": false'      ''  --json --set input-mute=toggle output-mute=toggle input-mute=toggle output-mute=toggle
expect 0 '"input-mute": true, .*"output-mute": true'        ''  --json --set input-mute=toggle output-mute=on
expect 0 '"monitoring": 50, "play-through": true'           ''  --json --set monitoring=50
expect 0 '"rate": 44100'                                    ''  --json --set rate=44100
expect 0 '^Kestrola 0001 \(serial:KT2404000001\)$'          ''  --microphone KT2404000001 --status
expect 2 '' 'input-gain 35 dB is outside the microphone.s 0 to 34 dB\. Nothing was changed\.$'  --set input-mute=on input-gain=35
expect 2 '' 'unknown setting "gain"'                        --set gain=3
expect 2 '' 'rate takes 44100 or 48000'                     --set rate=96000
expect 2 '' 'unknown argument "--loud"'                     --status --loud
expect 2 '' '--set needs at least one NAME=VALUE'           --set
expect 2 '' 'no microphone attached is called "Desk"'       --microphone Desk --status
# No microphone: a line on stderr; the lines of what the panel sees on stdout, none for a script.
expect 3 'unplugged'  '^kestrola: no Kestrola microphone is ready\.$'  KESTROLA_SIM_ATTACHED=0 --status
expect 3 ''           '^kestrola: no Kestrola microphone is ready\.$'  KESTROLA_SIM_ATTACHED=0 --json
# A bad value is refused even with no microphone to ask.
expect 2 '' 'outside'                                       KESTROLA_SIM_ATTACHED=0 --set output-level=3

# The settings made without a panel reached the device: a fresh start reads them back.
request --set input-gain=20 --json
python3 -c 'import json, sys; v = json.load(open(sys.argv[1])); sys.exit(0 if v["input-gain"] == [20.0, 20.0] else 1)' "$E2E_HOME/out" \
    || fail "the JSON did not read back: $(cat "$E2E_HOME/out")"

# With the panel running, the panel makes the settings: the window shows them, the microphone has them.
e2e_start_display
e2e_start_app
wid=$(e2e_wait_window "Kestrola v" 20) || exit 1
e2e_wait_panel_ready
read -r wx wy ww wh < <(e2e_geometry "$wid")
e2e_layout
muteInArea=$(e2e_on_screen "$muteIn")
inLeftArea=$(e2e_on_screen "$inLeftLabel")
e2e_wait_region_still $muteInArea
unlit=$(e2e_region_sum $muteInArea)
readout=$(e2e_region_sum $inLeftArea)

request --set input-mute=toggle
[ "$status" -eq 0 ] || fail "--set input-mute=toggle beside the panel: status $status, $(cat "$E2E_HOME/err")"
grep -q '^Input mute:    on$' "$E2E_HOME/out" || fail "the answer did not say the input is muted: $(cat "$E2E_HOME/out")"
e2e_sim_check in_mute 'v == 1' || fail "the panel's answer came before the microphone was muted"
wait_for 10 e2e_region_is_not $muteInArea "$unlit" || fail "MUTE IN did not light in the window"
e2e_screenshot "$E2E_ARTIFACTS/command_line-muted.png"

request --set input-mute=toggle
e2e_sim_check in_mute 'v == 0' || fail "the second toggle did not unmute the microphone"
wait_for 10 e2e_region_is $muteInArea "$unlit" || fail "MUTE IN stayed lit after the second toggle"

# The gains through the panel's faders: the readouts change and the device has them.
request --set input-gain=20,18
e2e_sim_check in_volume 'v == [20.0, 18.0]' || fail "the gains did not reach the microphone: $(e2e_sim_field in_volume)"
wait_for 10 e2e_region_is_not $inLeftArea "$readout" || fail "the left input readout did not change"

# The knob turned in the window: --status says the level as the knob shows it, which the
# microphone itself cannot be asked for.
read -r knobX knobY < <(e2e_centre_of "$knob")
e2e_drag "$knobX" "$knobY" "$knobX" $((knobY - 60))
e2e_wait_sim monitor 'v[0] > 0'
level=$(e2e_sim_field monitor | python3 -c 'import json, sys; print(json.load(sys.stdin)[0])')
request --status --json
python3 - "$E2E_HOME/out" "$level" <<'PY' || fail "--status did not agree with the window: $(cat "$E2E_HOME/out"), knob level $level"
import json, sys
v = json.load(open(sys.argv[1]))
level = int(sys.argv[2])
sys.exit(0 if v["monitoring"] == level * 100 // 5632 and v["input-gain"] == [20.0, 18.0] and v["play-through"] else 1)
PY

# A panel that does not answer: the request is not made from here either, and says so.
kill -STOP "$E2E_APP_PID"
request --set output-mute=on
kill -CONT "$E2E_APP_PID"
[ "$status" -eq 1 ] || fail "beside a panel that does not answer: status $status (wanted 1)"
grep -q 'did not answer in time' "$E2E_HOME/err" || fail "no clear message: $(cat "$E2E_HOME/err")"
e2e_sim_check out_mute 'v == 0' || fail "the output was muted although the panel did not answer"

# The panel goes on answering afterwards.
request --status
[ "$status" -eq 0 ] || fail "the panel did not answer after it went on: status $status, $(cat "$E2E_HOME/err")"
[ "$(e2e_windows "Kestrola v" | wc -l)" -eq 1 ] || fail "a request opened a window"
