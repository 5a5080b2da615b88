#!/usr/bin/env bash
# "kestrola --set" and "--status" without a panel, on the Linux backend against two emulated
# microphones (ALSA through the test tree's control plugin, udev and /proc/asound a umockdev
# testbed): no display is needed, the settings reach the shown card's controls and the level its
# unit-13 control, --microphone picks the other card and writes only to it, and a request refused
# writes nothing anywhere.
source "$KESTROLA_E2E_LIB"
e2e_fresh_home
first=KT2404000001
second=KT2404000002

# The steps run under the testbed, which makes the microphones for its program only; after each
# one the exit status, the output and both cards' mixer states are kept.
cat >"$E2E_HOME/steps.sh" <<'STEPS'
mixers="$(dirname "$(head -n 1 "$E2E_HOME/testbed")/asound.conf")"
step()
{
    local name="$1"; shift
    status=0
    env -u DISPLAY "$KESTROLA_BIN" "$@" >"$E2E_HOME/$name.out" 2>"$E2E_HOME/$name.err" || status=$?
    echo "$status" >"$E2E_HOME/$name.status"
    mkdir -p "$E2E_HOME/$name.mixers"
    cp "$mixers"/state* "$E2E_HOME/$name.mixers/"
}
step before --status
step set --set input-gain=20,18 output-level=-6 output-mute=on input-mute=on monitoring=50
step status --status --json
step refused --set input-gain=10 output-level=9
step other --microphone "$SECOND" --set input-gain=30 monitoring=100
step unmute --set input-mute=toggle output-mute=off monitoring=off
STEPS

HOME="$E2E_HOME" XDG_CONFIG_HOME= XDG_RUNTIME_DIR="$E2E_HOME/run" KESTROLA_BACKEND=linux \
    DBUS_SYSTEM_BUS_ADDRESS="unix:path=$E2E_HOME/no-bus" E2E_HOME="$E2E_HOME" KESTROLA_BIN="$KESTROLA_BIN" SECOND="$second" \
    timeout 120 umockdev-wrapper "$(dirname "$KESTROLA_BIN")/tests/kestrola-testbed" --folder-file "$E2E_HOME/testbed" \
    --serial "$first" --serial "$second" -- bash "$E2E_HOME/steps.sh" >>"$E2E_HOME/stdout" 2>>"$E2E_HOME/stderr" \
    || fail "the testbed's steps failed: $(cat "$E2E_HOME/stderr")"

# A control's channel after a step, on card 0 (shown) or 1 (the other).
after() { E2E_MIXERS="$E2E_HOME/$1.mixers" e2e_mixer "$2" "$3" "$4"; }
expect_control()
{
    local step="$1" card="$2" control="$3" channel="$4" wanted="$5" got
    got="$(after "$step" "$card" "$control" "$channel")"
    [ "$got" = "$wanted" ] || fail "after '$step', card $card's $control channel $channel is $got, wanted $wanted ($(cat "$E2E_HOME/$step.err"))"
}
expect_status()
{
    [ "$(cat "$E2E_HOME/$1.status")" = "$2" ] || fail "'$1' exited with $(cat "$E2E_HOME/$1.status"), wanted $2: $(cat "$E2E_HOME/$1.err")"
}

expect_status before 0
grep -q "^Kestrola 0001 (serial:$first)$" "$E2E_HOME/before.out" || fail "--status did not name the shown microphone: $(cat "$E2E_HOME/before.out")"
grep -q "^Also attached: Kestrola 0002 (serial:$second)$" "$E2E_HOME/before.out" || fail "--status did not name the other microphone"
grep -q "^Found device\|^WriteToDevice" "$E2E_HOME/before.out" && fail "the device code's lines reached the command's output"

# The gain steps 0.25 dB (raw = 4 x dB), the output level 0.25 dB from -40 dB, the mutes are
# switches that read 0 when muted, the level is 1/64 of the knob's (2816 for 50 %).
expect_status set 0
expect_control set 0 "Mic Capture Volume" 0 80
expect_control set 0 "Mic Capture Volume" 1 72
expect_control set 0 "PCM Playback Volume" 0 136
expect_control set 0 "PCM Playback Volume" 1 136
expect_control set 0 "Mic Capture Switch" 0 0
expect_control set 0 "PCM Playback Switch" 0 0
expect_control set 0 "Mic Playback Switch" 0 1
expect_control set 0 "Mic Playback Volume" 0 44
expect_control set 0 "Mic Playback Volume" 1 44
expect_control set 1 "Mic Capture Volume" 0 48
expect_control set 1 "Mic Playback Volume" 0 0

# Read back by a later start: the device's values; the level only as play-through, which is on.
expect_status status 0
python3 - "$E2E_HOME/status.out" <<'PY' || fail "--status --json did not read the card back: $(cat "$E2E_HOME/status.out")"
import json, sys
v = json.load(open(sys.argv[1]))
sys.exit(0 if v["input-gain"] == [20.0, 18.0] and v["output-level"] == [-6.0, -6.0] and v["input-mute"] and v["output-mute"]
         and v["play-through"] and v["monitoring"] is None and [m["name"] for m in v["other-microphones"]] == ["Kestrola 0002"] else 1)
PY

# One value the microphone cannot take: nothing of the request is written.
expect_status refused 2
cmp -s "$E2E_HOME/set.mixers/state" "$E2E_HOME/refused.mixers/state" || fail "a refused request changed the shown card"
[ ! -s "$E2E_HOME/refused.out" ] || fail "a refused request printed a state"

# --microphone picks the other one, and only it is written.
expect_status other 0
expect_control other 1 "Mic Capture Volume" 0 120
expect_control other 1 "Mic Playback Volume" 0 88
expect_control other 1 "Mic Playback Switch" 0 1
cmp -s "$E2E_HOME/refused.mixers/state" "$E2E_HOME/other.mixers/state" || fail "the request for the other microphone changed the shown card"

expect_status unmute 0
expect_control unmute 0 "Mic Capture Switch" 0 1
expect_control unmute 0 "PCM Playback Switch" 0 1
expect_control unmute 0 "Mic Playback Switch" 0 0
expect_control unmute 0 "Mic Playback Volume" 0 0

# A driver that binds late: the request, started while the microphone has no sound card yet,
# waits for the card (whenever it comes within its deadline) and makes the setting on it.
cat >"$E2E_HOME/late.sh" <<'STEPS'
mixers="$(dirname "$(head -n 1 "$E2E_HOME/testbed")/asound.conf")"
env -u DISPLAY "$KESTROLA_BIN" --set input-gain=25 >"$E2E_HOME/late.out" 2>"$E2E_HOME/late.err" &
request=$!
# The testbed makes the card on SIGHUP, as the driver does when it binds. The pause only makes
# it likely that the request looks before the card is there; whichever comes first, the request
# must end with the setting made, so the pause cannot make the scenario fail.
sleep 0.3
kill -HUP "$PPID"
status=0
wait "$request" || status=$?
echo "$status" >"$E2E_HOME/late.status"
mkdir -p "$E2E_HOME/late.mixers"
cp "$mixers"/state* "$E2E_HOME/late.mixers/"
STEPS
rm -f "$E2E_HOME/testbed"
HOME="$E2E_HOME" XDG_CONFIG_HOME= XDG_RUNTIME_DIR="$E2E_HOME/run" KESTROLA_BACKEND=linux \
    DBUS_SYSTEM_BUS_ADDRESS="unix:path=$E2E_HOME/no-bus" E2E_HOME="$E2E_HOME" KESTROLA_BIN="$KESTROLA_BIN" \
    timeout 120 umockdev-wrapper "$(dirname "$KESTROLA_BIN")/tests/kestrola-testbed" --folder-file "$E2E_HOME/testbed" \
    --card-later -- bash "$E2E_HOME/late.sh" >>"$E2E_HOME/stdout" 2>>"$E2E_HOME/stderr" \
    || fail "the testbed's late-card steps failed: $(cat "$E2E_HOME/stderr")"
expect_status late 0
expect_control late 0 "Mic Capture Volume" 0 100
