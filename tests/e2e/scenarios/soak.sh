#!/usr/bin/env bash
# Soak: the microphone is unplugged and plugged again KESTROLA_SOAK_CYCLES times (300 unless
# set), with changes made elsewhere in every cycle and pointer drags every 25 cycles. Afterwards
# the panel still follows the device and the pointer, and it ends cleanly when its window is
# closed (in the sanitizer build: without a report). With KESTROLA_SOAK_MEMORY set, it prints
# the panel's resident memory after a warm-up and at the end (bench/soak-memory.sh).
source "$KESTROLA_E2E_LIB"
cycles="${KESTROLA_SOAK_CYCLES:-300}"
warmUp=50

e2e_start_display
e2e_fresh_home
e2e_start_app
wid=$(e2e_wait_window "Kestrola v" 30) || exit 1
e2e_wait_panel_ready 30
read -r wx wy _ _ < <(e2e_geometry "$wid")
top=$((wy + 24))   # the picture starts under the menu bar

# Places on the 370 x 397 picture at the default size (see panel_live.sh).
inLeftLabel="$((wx + 26)) $((top + 316)) 49 23"
faderX=$((wx + 64 + 4))
knobX=$((wx + 156 + 28)); knobY=$((top + 169 + 28))

residentKiB() { awk '/^VmRSS:/ { print $2 }' "/proc/$E2E_APP_PID/status"; }
requestCount() { e2e_sim_field usb_count; }

# Waits until the panel has taken the device up again: it then sends the monitoring level.
more_requests_than() { [ "$(requestCount)" -gt "$1" ]; }
wait_until_ready_after()
{
    wait_for 30 more_requests_than "$1" || fail "the panel did not take the device up again"
}

# Drags the left input fader from its place at the given level up by 40 pixels (about 7 dB).
drag_input_fader()
{
    local y
    y=$(python3 -c "print(int($top + 84 + 14 + (1 - $1 / 34) * 198))")
    e2e_drag "$faderX" "$y" "$faderX" $((y - 40))
}

# Cycles after which the panel is waited for: the drags, and the warm-up of the memory figures.
waitsAfter() { [ $(($1 % 25)) -eq 0 ] || { [ "$1" -eq "$warmUp" ] && [ -n "${KESTROLA_SOAK_MEMORY:-}" ]; }; }

for cycle in $(seq 1 "$cycles"); do
    e2e_sim unplug >/dev/null || fail "unplug refused in cycle $cycle"
    # Only where it is needed: reading the state costs more than a cycle on a loaded machine.
    waitsAfter "$cycle" && before=$(requestCount)
    e2e_sim plug >/dev/null || fail "plug refused in cycle $cycle"
    e2e_sim set in-volume $((cycle % 20)) $((cycle % 34)) >/dev/null
    e2e_sim set out-mute $((cycle % 2)) >/dev/null
    [ $((cycle % 7)) -eq 0 ] && e2e_sim set rate $([ $((cycle % 2)) -eq 0 ] && echo 44100 || echo 48000) >/dev/null

    if [ $((cycle % 25)) -eq 0 ]; then
        wait_until_ready_after "$before"
        e2e_sim set in-volume 0 0 >/dev/null
        e2e_wait_sim in_volume 'v[0] == 0'
        drag_input_fader 0
        e2e_wait_sim in_volume 'v[0] >= 3'
        e2e_drag "$knobX" "$knobY" "$knobX" $((knobY - 30 - cycle % 40))
        e2e_wait_sim playthru 'v == 1'
    fi

    if [ "$cycle" -eq "$warmUp" ] && [ -n "${KESTROLA_SOAK_MEMORY:-}" ]; then
        wait_until_ready_after "$before"
        echo "resident after $warmUp cycles: $(residentKiB) KiB"
    fi
done

# The panel still follows the device: a change made elsewhere shows, a drag reaches the device.
last=$(requestCount)
e2e_sim unplug >/dev/null
e2e_sim plug >/dev/null
wait_until_ready_after "$last"
e2e_sim set in-volume 0 0 >/dev/null
e2e_wait_sim in_volume 'v[0] == 0'
readout=$(e2e_region_sum $inLeftLabel)
e2e_sim set in-volume 17 17 >/dev/null
wait_for 10 e2e_region_is_not $inLeftLabel "$readout" || fail "the readout no longer follows the device"
drag_input_fader 17
e2e_wait_sim in_volume 'v[0] >= 20'
[ -n "${KESTROLA_SOAK_MEMORY:-}" ] && echo "resident after $cycles cycles: $(residentKiB) KiB"
e2e_screenshot "$E2E_ARTIFACTS/soak-end.png"

# It ends cleanly: exit status 0 (a sanitizer report makes it non-zero).
e2e_close_window "$wid"
e2e_wait_exit "$E2E_APP_PID" 60
wait "$E2E_APP_PID" || fail "the panel exited with status $?"
if grep -E "Sanitizer|runtime error" "$E2E_HOME/stderr" >/dev/null; then
    fail "sanitizer report in the panel's output"
fi
echo "$cycles cycles"
