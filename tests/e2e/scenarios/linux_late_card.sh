#!/usr/bin/env bash
# The real binary on its Linux backend, against an emulated Kestrola whose usb-audio driver binds
# late: the USB device is there when the panel starts, its sound card comes only once the panel
# has taken the USB device. The panel then comes alive, and the knob's level reaches the driver's
# unit-13 control, without a replug. Once with the device's descriptors in sysfs, once without
# them, as for a user who may not read them: libusb cannot list the device then, and the level
# still goes by the driver's route.
source "$KESTROLA_E2E_LIB"

e2e_start_display

# One start of the panel on the emulated microphone, with these testbed options.
late_card_run()
{
    local variant="$1"; shift
    e2e_fresh_home
    e2e_start_linux_panel --card-later "$@" --set "Mic Playback Switch=on"

    wid=$(e2e_wait_window "Kestrola v" 20) || exit 1
    read -r wx wy ww wh < <(e2e_geometry "$wid")
    e2e_layout
    line=$(e2e_status_line_band)

    # Without its card the microphone is not there yet for the panel, which says it waits; its
    # USB device is there.
    wait_for 10 grep -q "^Found device (vendor = " "$E2E_HOME/stdout" || fail "$variant: the USB device was not found"
    wait_for 10 e2e_has_status_line $line || fail "$variant: the panel does not say what it waits for"
    e2e_wait_region_still $line || fail "$variant: the status line never came to rest"
    e2e_screenshot "$E2E_ARTIFACTS/linux_late_card-$variant-waiting.png"
    waiting=$(e2e_region_sum $line)
    mixer_is "Mic Playback Switch" 0 -eq 1 || fail "$variant: the panel wrote to a microphone without its card"

    # A request made now goes to the running panel, which says the microphone is on its way: it
    # is asked again until the card is there, and then made.
    HOME="$E2E_HOME" XDG_CONFIG_HOME= XDG_RUNTIME_DIR="$E2E_HOME/run" timeout 20 "$KESTROLA_BIN" --set input-gain=25 \
        >"$E2E_HOME/request.out" 2>"$E2E_HOME/request.err" &
    local request=$!

    # The driver binds and makes the card. The pause only makes it likely that the request asks
    # before the card is there; whichever comes first, the request must end with the setting made.
    sleep 0.3
    kill -HUP "$E2E_APP_PID"
    local status=0
    wait "$request" || status=$?
    [ "$status" -eq 0 ] || fail "$variant: the request made while the card was coming exited $status: $(cat "$E2E_HOME/request.err")"
    grep -q "^Input gain:    25.0 dB left, 25.0 dB right$" "$E2E_HOME/request.out" \
        || fail "$variant: the request's answer: $(cat "$E2E_HOME/request.out")"
    wait_for 10 mixer_is "Mic Capture Volume" 0 -eq 100 || fail "$variant: the request's gain did not reach the card"
    wait_for 20 mixer_is "Mic Playback Switch" 0 -eq 0 || fail "$variant: the panel did not come alive once the card came"
    wait_for 10 e2e_region_is_not $line "$waiting" || fail "$variant: the status line stayed once the panel came alive"
    read -r knobX knobY < <(e2e_centre_of "$knob")
    e2e_drag "$knobX" "$knobY" "$knobX" $((knobY - 60))
    wait_for 10 mixer_is "Mic Playback Switch" 0 -eq 1 || fail "$variant: the knob did not turn play-through on"
    wait_for 10 mixer_is "Mic Playback Volume" 0 -gt 0 || fail "$variant: the monitoring level did not reach the driver's control"
    wait_for 10 mixer_is "Mic Playback Volume" 1 -gt 0 || fail "$variant: the right channel's monitoring level did not reach the driver's control"
    e2e_screenshot "$E2E_ARTIFACTS/linux_late_card-$variant.png"

    kill -TERM "$E2E_APP_PID"
    wait_for 20 bash -c "! kill -0 $E2E_APP_PID" || fail "$variant: the panel did not end"
}

mixer() { e2e_mixer 0 "$@"; }
mixer_is() { [ "$(mixer "$1" "$2")" "$3" "$4" ]; }

late_card_run descriptors
late_card_run no-descriptors --no-descriptors
