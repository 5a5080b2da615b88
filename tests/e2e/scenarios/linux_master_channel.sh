#!/usr/bin/env bash
# "kestrola --set" and "--status" without a panel, on the Linux backend, against an emulated card
# laid out as the kernel's USB audio gadget carrying the microphone's identity: one feature unit a
# side, its volume and mute on the master channel alone, no monitoring unit. A level for both
# sides is made; two levels that differ are refused with a message instead of one being dropped;
# a monitoring level the card has no control for is named as not taken, and the state printed
# does not claim it.
source "$KESTROLA_E2E_LIB"
e2e_fresh_home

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
step both --set input-gain=12 output-level=-6
step differ --set input-gain=10,12 output-mute=on
step monitoring --set monitoring=50 --json
step status --status --json
STEPS

HOME="$E2E_HOME" XDG_CONFIG_HOME= XDG_RUNTIME_DIR="$E2E_HOME/run" KESTROLA_BACKEND=linux \
    DBUS_SYSTEM_BUS_ADDRESS="unix:path=$E2E_HOME/no-bus" E2E_HOME="$E2E_HOME" KESTROLA_BIN="$KESTROLA_BIN" \
    timeout 120 umockdev-wrapper "$(dirname "$KESTROLA_BIN")/tests/kestrola-testbed" --folder-file "$E2E_HOME/testbed" \
    --naming uac1-gadget -- bash "$E2E_HOME/steps.sh" >>"$E2E_HOME/stdout" 2>>"$E2E_HOME/stderr" \
    || fail "the testbed's steps failed: $(cat "$E2E_HOME/stderr")"

after() { E2E_MIXERS="$E2E_HOME/$1.mixers" e2e_mixer 0 "$2" "$3"; }
expect_control()
{
    local step="$1" control="$2" wanted="$3" got
    got="$(after "$step" "$control" 0)"
    [ "$got" = "$wanted" ] || fail "after '$step', $control is $got, wanted $wanted ($(cat "$E2E_HOME/$step.err"))"
}
expect_status()
{
    [ "$(cat "$E2E_HOME/$1.status")" = "$2" ] || fail "'$1' exited with $(cat "$E2E_HOME/$1.status"), wanted $2: $(cat "$E2E_HOME/$1.err")"
}

# The gadget's volumes step by 0.5 dB: 12 dB is step 24, -6 dB step 68 of -40..0.
expect_status both 0
expect_control both "Capture Volume Capture Volume" 24
expect_control both "Playback Volume Playback Volume" 68
grep -q "^Input gain:    12.0 dB left, 12.0 dB right$" "$E2E_HOME/both.out" || fail "the state printed: $(cat "$E2E_HOME/both.out")"

# Two sides that cannot differ: that setting is left as it was and said so; the other is made.
expect_status differ 4
expect_control differ "Capture Volume Capture Volume" 24
expect_control differ "Playback Volume Playback Switch" 0
grep -q "^kestrola: input-gain 10,12: this microphone's input gain is one value for both sides, so they cannot differ" "$E2E_HOME/differ.err" \
    || fail "the refusal did not say why: $(cat "$E2E_HOME/differ.err")"

# No control carries the monitoring: the setting is named, and the state does not claim 50.
expect_status monitoring 4
grep -q "^kestrola: monitoring 50: the microphone did not take the level" "$E2E_HOME/monitoring.err" \
    || fail "the failure did not name the monitoring: $(cat "$E2E_HOME/monitoring.err")"
python3 - "$E2E_HOME/monitoring.out" <<'PY' || fail "the state after a monitoring level not taken: $(cat "$E2E_HOME/monitoring.out")"
import json, sys
v = json.load(open(sys.argv[1]))
sys.exit(0 if v["monitoring"] is None and not v["play-through"] else 1)
PY

expect_status status 0
python3 - "$E2E_HOME/status.out" <<'PY' || fail "--status --json did not read the card back: $(cat "$E2E_HOME/status.out")"
import json, sys
v = json.load(open(sys.argv[1]))
sys.exit(0 if v["input-gain"] == [12.0, 12.0] and v["output-level"] == [-6.0, -6.0] and v["output-mute"] else 1)
PY
echo "PASS"
