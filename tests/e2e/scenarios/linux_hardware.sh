#!/usr/bin/env bash
# The real binary on its Linux backend, against the emulated Kestrola: ALSA reaches the mixer
# through the test tree's control plugin, udev and /proc/asound are a umockdev testbed, logind is
# python-dbusmock's on a private bus. The panel comes alive, a dragged fader changes the mixer,
# an amixer change shows in the panel, sleep and wake go through logind's inhibitor, and
# unplugging and plugging are followed.
source "$KESTROLA_E2E_LIB"

e2e_start_display
e2e_fresh_home

# A private system bus with logind on it.
dbus-daemon --session --nofork --nopidfile --print-address=1 >"$E2E_HOME/bus" 2>/dev/null &
E2E_PIDS+=("$!")
wait_for 20 test -s "$E2E_HOME/bus" || fail "the private bus did not start"
bus="$(head -n 1 "$E2E_HOME/bus")"
DBUS_SYSTEM_BUS_ADDRESS="$bus" /usr/bin/python3 -m dbusmock --system --template logind >/dev/null 2>&1 &
E2E_PIDS+=("$!")

# Asks the mock logind over the private bus: "owned", "inhibitors" (held by the panel), "sleep" or "wake".
logind()
{
    /usr/bin/python3 - "$bus" "$1" <<'PY'
import dbus, sys
bus = dbus.bus.BusConnection(sys.argv[1])
if sys.argv[2] == "owned":
    sys.exit(0 if bus.name_has_owner("org.freedesktop.login1") else 1)
login = bus.get_object("org.freedesktop.login1", "/org/freedesktop/login1")
if sys.argv[2] == "inhibitors":
    held = [i for i in login.ListInhibitors(dbus_interface="org.freedesktop.login1.Manager") if i[0] == "sleep" and i[1] == "Kestrola" and i[3] == "delay"]
    print(len(held))
else:
    login.EmitSignal("org.freedesktop.login1.Manager", "PrepareForSleep", "b", [sys.argv[2] == "sleep"], dbus_interface="org.freedesktop.DBus.Mock")
PY
}
wait_for 20 logind owned || fail "the mock logind did not start"
inhibitors_are() { [ "$(logind inhibitors)" = "$1" ]; }

# The panel on the emulated microphone, whose play-through starts on: the panel switches it off
# as soon as the device is ready.
E2E_SYSTEM_BUS="$bus" e2e_start_linux_panel --set "Mic Playback Switch=on"

# One channel's value of a mixer control as the plugin stores it.
mixer() { e2e_mixer 0 "$@"; }
mixer_is() { [ "$(mixer "$1" "$2")" "$3" "$4" ]; }

wid=$(e2e_wait_window "Kestrola v" 20) || exit 1
wait_for 20 mixer_is "Mic Playback Switch" 0 -eq 0 || fail "the panel did not come alive (play-through still $(mixer "Mic Playback Switch" 0))"
wait_for 10 inhibitors_are 1 || fail "the panel holds no sleep inhibitor ($(logind inhibitors))"

read -r wx wy ww wh < <(e2e_geometry "$wid")
e2e_layout
[ "$ww" -eq "$defaultWidth" ] || fail "expected the default size, got ${ww}x${wh}"
monitorLabel=$(e2e_on_screen "$monitorLabel")
inLeftLabel=$(e2e_on_screen "$inLeftLabel")

# Drag the left input fader up by 50 pixels: about 8.6 dB louder. The capture volume steps
# 0.25 dB, so its raw value grows by more than 24 from 48 (12 dB).
start=$(mixer "Mic Capture Volume" 0)
startDb=$(python3 -c "print($start / 4)")
thumbX=$((wx + inLeftFaderX))
thumbY=$(e2e_thumb_y inLeftFader "$startDb")
e2e_drag "$thumbX" "$thumbY" "$thumbX" $((thumbY - 50))
wait_for 10 mixer_is "Mic Capture Volume" 0 -ge $((start + 24)) || fail "the dragged fader did not reach the mixer ($(mixer "Mic Capture Volume" 0))"

# A change made with amixer shows in the panel.
before=$(e2e_region_sum $inLeftLabel)
amixer -q -D hw:0 cset name='Mic Capture Volume' 12,12 || fail "amixer failed"
wait_for 10 e2e_region_is_not $inLeftLabel "$before" || fail "the amixer change did not show in the panel"
e2e_screenshot "$E2E_ARTIFACTS/linux_hardware-alive.png"

# Sleep: the panel hears of it, then lets go of its inhibitor; wake: it takes it again.
logind sleep
wait_for 10 inhibitors_are 0 || fail "the inhibitor was not released on sleep"
logind wake
wait_for 10 inhibitors_are 1 || fail "the inhibitor was not taken again on wake"

# Unplugging hides the controls; plugging in brings the panel back (play-through off again).
offReadout=$(e2e_region_sum $monitorLabel)
kill -USR1 "$E2E_APP_PID"
wait_for 10 e2e_region_is_not $monitorLabel "$offReadout" || fail "the monitoring readout stayed after unplugging"
amixer -q -D hw:0 cset name='Mic Playback Switch' on || fail "amixer failed"
kill -USR2 "$E2E_APP_PID"
wait_for 20 mixer_is "Mic Playback Switch" 0 -eq 0 || fail "the panel did not come back after plugging in"
wait_for 10 e2e_region_is $monitorLabel "$offReadout" || fail "\"OFF\" did not come back after plugging in"
e2e_screenshot "$E2E_ARTIFACTS/linux_hardware-replugged.png"
