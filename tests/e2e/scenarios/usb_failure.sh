#!/usr/bin/env bash
# A USB request of the monitoring level that fails (kestrola-sim fail-usb): the request that made
# it says so and exits 4; from then on --status, with the panel running, does not claim the knob's
# level, which no longer reaches the microphone, until the microphone is plugged in again.
source "$KESTROLA_E2E_LIB"
e2e_start_display
e2e_fresh_home
e2e_start_app
wid=$(e2e_wait_window "Kestrola v" 20) || exit 1
e2e_wait_panel_ready

# Runs the program once more, beside the panel; leaves the exit status in $status.
ask() { status=0; : >"$E2E_HOME/stdout.second"; : >"$E2E_HOME/stderr.second"; e2e_run_again "$@" || status=$?; }
said() { echo "status $status, stdout: $(cat "$E2E_HOME/stdout.second"), stderr: $(cat "$E2E_HOME/stderr.second")"; }

ask --set monitoring=50
[ "$status" -eq 0 ] || fail "--set monitoring=50: $(said)"
e2e_wait_sim monitor 'v == [2816, 2816]'

e2e_sim fail-usb 5 >/dev/null
ask --set monitoring=80
[ "$status" -eq 4 ] || fail "--set monitoring=80 on a failing channel: $(said)"
grep -q "^kestrola: monitoring 80: the microphone did not take the level" "$E2E_HOME/stderr.second" || fail "the failed setting was not named: $(said)"
grep -q "^Monitoring:    unknown (the USB channel failed at " "$E2E_HOME/stdout.second" || fail "the state claimed a level: $(said)"
e2e_sim_check monitor 'v == [2816, 2816]' || fail "the microphone's level changed: $(e2e_sim_field monitor)"

# The channel stays failed: a status only reads, and does not claim the knob's 80.
ask --status
[ "$status" -eq 0 ] || fail "--status after the failure: $(said)"
grep -q "^Monitoring:    unknown (the USB channel failed at [0-9:]*; the panel sends no level until the microphone is plugged in again)$" \
    "$E2E_HOME/stdout.second" || fail "--status claimed the knob's level: $(said)"
ask --status --json
python3 -c 'import json, sys; sys.exit(0 if json.load(open(sys.argv[1]))["monitoring"] is None else 1)' "$E2E_HOME/stdout.second" \
    || fail "--status --json claimed the knob's level: $(said)"

# Plugged in again: the panel takes the device, sends the knob's level, and says it again.
e2e_sim unplug >/dev/null
e2e_sim plug >/dev/null
e2e_wait_panel_ready
known() { ask --status && ! grep -q "^Monitoring:    unknown" "$E2E_HOME/stdout.second"; }
wait_for 10 known || fail "the level was not known again once the microphone was back: $(said)"
