# The checks, each judged against amixer and the driver's own files on the card snd-usb-audio
# made for the gadget. Sourced by guest.sh after bed_setup; CARD is the microphone's card.
# shellcheck shell=bash

# --- What the driver made, before the panel looks ---

check_card()
{
    local contents problem=""
    contents="$(amixer -c "$CARD" contents 2>&1)"
    # name | amixer's range | dB range: one channel each, the master alone.
    local row name range
    while IFS='|' read -r name range; do
        echo "$contents" | grep -A3 "name='$name'" | grep -q -- "$range" || problem+="no '$name' with $range; "
    done <<ROWS
$IN_GAIN|values=1,min=0,max=68,
$IN_GAIN|dBminmax-min=0.00dB,max=34.00dB
$OUT_LEVEL|values=1,min=0,max=80,
$OUT_LEVEL|dBminmax-min=-40.00dB,max=0.00dB
$IN_SWITCH|type=BOOLEAN,access=rw------,values=1
$OUT_SWITCH|type=BOOLEAN,access=rw------,values=1
ROWS
    verdict card.controls "$problem"

    # udev's uaccess builtin gives the seat's active user the card, and the package's rule gives
    # it the USB node.
    local device node
    getfacl -p "/dev/snd/controlC$CARD" 2>/dev/null | grep -q "^user:$BED_SEAT_NAME:rw-" \
        && pass card.seat-user-acl || fail card.seat-user-acl "$(getfacl -p "/dev/snd/controlC$CARD" 2>&1)"
    device="$(bed_usb_device)"
    node="/dev/bus/usb/$(printf %03d "$(cat "$device/busnum")")/$(printf %03d "$(cat "$device/devnum")")"
    getfacl -p "$node" 2>/dev/null | grep -q "^user:$BED_SEAT_NAME:rw-" \
        && pass card.usb-node-acl || fail card.usb-node-acl "$node: $(getfacl -p "$node" 2>&1)"
}

# Records what stat says of the driver's files and of the descriptors beside what reading them
# gives, and keeps a copy of each: the sizes the panel's readers must not trust.
record_files()
{
    local label="$1" device file
    device="$(bed_usb_device)"
    mkdir -p "$BED_ART/files/$label"
    {
        for file in /proc/asound/card"$CARD"/usbmixer /proc/asound/card"$CARD"/stream0 /proc/asound/card"$CARD"/usbbus \
            /proc/asound/card"$CARD"/usbid /proc/asound/cards "$device/descriptors"; do
            [ -e "$file" ] || { echo "$file: not there"; continue; }
            # Through a pipe: wc takes a regular file's size from stat without reading it.
            echo "$file: stat $(stat -c %s "$file") bytes, read $(cat "$file" | wc -c) bytes"
            cp "$file" "$BED_ART/files/$label/$(echo "${file#/}" | tr / _)" 2>/dev/null
        done
    } >"$BED_ART/files/$label/sizes"
}

# --- The command line without a panel, as root and as the seat user ---

# Card states to read back: input dB raw, input switch, output raw, output switch.
STATES="baseline 40 on 40 on
half-steps-muted 15 off 13 on
extremes-output-muted 68 on 0 off"

check_status()
{
    local who="$1" via="$2" state ig is ol os problem
    while read -r state ig is ol os; do
        mixer_set "$IN_GAIN" "$ig" "$IN_SWITCH" "$is" "$OUT_LEVEL" "$ol" "$OUT_SWITCH" "$os"
        local name="status.$via.$who.$state"
        if kestrola_as "$who" "$name.text" --status; then
            verdict "$name.text" "$(text_status_agrees "$BED_ART/run/$name.text.out")"
        else
            fail "$name.text" "exit $(cat "$BED_ART/run/$name.text.status"): $(cat "$BED_ART/run/$name.text.err")"
        fi
        if kestrola_as "$who" "$name.json" --status --json; then
            problem="$(status_agrees "$BED_ART/run/$name.json.out")"
            python3 -c 'import json, sys; v = json.load(open(sys.argv[1])); sys.exit(v["microphone"]["identity"] != "serial:" + sys.argv[2])' \
                "$BED_ART/run/$name.json.out" "$SERIAL" 2>/dev/null || problem+="; not the microphone with serial $SERIAL"
            verdict "$name.json" "$problem"
        else
            fail "$name.json" "exit $(cat "$BED_ART/run/$name.json.status"): $(cat "$BED_ART/run/$name.json.err")"
        fi
    done <<<"$STATES"
}

# The settings: name | amixer's changes to the baseline first | arguments | exit status wanted |
# the card's state wanted after (input dB, input switch, output dB, output switch; "=" for what it
# was) | what standard error must say (an extended regular expression, or empty).
SETTINGS="input-gain=12||input-gain=12|0|12.00 on -20.00 on|
input-gain-floor||input-gain=0|0|0.00 on -20.00 on|
input-gain-top||input-gain=34|0|34.00 on -20.00 on|
input-gain-half-step||input-gain=12.5|0|12.50 on -20.00 on|
output-level=-6||output-level=-6|0|20.00 on -6.00 on|
output-level-floor||output-level=-40|0|20.00 on -40.00 on|
input-mute=on||input-mute=on|0|20.00 off -20.00 on|
input-mute=off|$IN_SWITCH=off|input-mute=off|0|20.00 on -20.00 on|
input-mute=toggle-from-on||input-mute=toggle|0|20.00 off -20.00 on|
input-mute=toggle-from-off|$IN_SWITCH=off|input-mute=toggle|0|20.00 on -20.00 on|
output-mute=on||output-mute=on|0|20.00 on -20.00 off|
output-mute=off|$OUT_SWITCH=off|output-mute=off|0|20.00 on -20.00 on|
several-at-once||input-gain=20.5 output-level=-12 output-mute=on|0|20.50 on -12.00 off|
input-gain=10,12-on-master-only||input-gain=10,12|4|20.00 on -20.00 on|
output-level=-6,-8-on-master-only||output-level=-6,-8|4|20.00 on -20.00 on|
monitoring=50-without-monitoring-unit||monitoring=50|4|20.00 on -20.00 on|monitoring
input-gain-out-of-range||input-gain=35|2|20.00 on -20.00 on|"

check_settings()
{
    local who="$1" via="$2" name prepare arguments wantedStatus wanted wantedErr
    while IFS='|' read -r name prepare arguments wantedStatus wanted wantedErr; do
        if [ -n "$prepare" ]; then
            mixer_set "$IN_GAIN" 40 "$IN_SWITCH" on "$OUT_LEVEL" 40 "$OUT_SWITCH" on "${prepare%=*}" "${prepare##*=}"
        else
            mixer_baseline
        fi
        local check="set.$via.$who.$name" status problem="" got
        # shellcheck disable=SC2086
        kestrola_as "$who" "$check" --set $arguments
        status="$(cat "$BED_ART/run/$check.status")"
        got="$(mixer_state)"
        [ "$status" = "$wantedStatus" ] || problem+="exit $status, wanted $wantedStatus ($(cat "$BED_ART/run/$check.err")); "
        [ "$got" = "$wanted" ] || problem+="amixer shows '$got', wanted '$wanted'; "
        if [ -n "$wantedErr" ] && ! grep -Eq "$wantedErr" "$BED_ART/run/$check.err"; then
            problem+="standard error does not name '$wantedErr': '$(cat "$BED_ART/run/$check.err")'; "
        fi
        # The state it prints is the card's.
        if [ "$status" = 0 ] || [ "$status" = 4 ]; then
            if [ -s "$BED_ART/run/$check.out" ]; then
                local printed
                printed="$(text_status_agrees "$BED_ART/run/$check.out")"
                [ -z "$printed" ] || problem+="the state printed is not the card's: $printed"
            elif [ "$status" = 0 ]; then
                problem+="no state printed"
            fi
        fi
        verdict "$check" "$problem"
    done <<<"$SETTINGS"
}

# The rate the card runs at, read from the driver's stream file while something plays to it and
# the other direction is idle: the command line's answer is the kernel's. The gadget offers each
# rate the driver listed. A recording cannot stand for a direction here: over USB/IP the gadget's
# isochronous IN endpoint fails within half a second (arecord: "read error: Input/output error"),
# whether the gadget's own card plays into it or not, and whether the panel runs or not.
check_rate_while_streaming()
{
    local who="$1" via="$2" rate rates mode
    rates="$(cat "$BED_ART/gadget-rates")"
    for mode in playing; do
        for rate in ${rates//,/ }; do
            local name="rate.$via.$who.$mode-$rate" streams=()
            aplay -q -D "hw:$CARD,0" -f S16_LE -c 2 -r "$rate" -t raw -d 120 /dev/zero 2>"$BED_ART/aplay-$rate.err" &
            streams+=("$!")
            if ! wait_until 30 running_at "$rate" "${#streams[@]}"; then
                fail "$name" "the card never ran at $rate Hz: $(tr '\n' ' ' <"/proc/asound/card$CARD/stream0") $(cat "$BED_ART/aplay-$rate.err")"
            else
                record_files "$mode-$rate"
                if kestrola_as "$who" "$name" --status --json; then
                    python3 -c 'import json, sys; v = json.load(open(sys.argv[1])); sys.exit(v.get("rate") != int(sys.argv[2]))' \
                        "$BED_ART/run/$name.out" "$rate" && pass "$name" \
                        || fail "$name" "--status says $(cat "$BED_ART/run/$name.out"), the stream file $rate Hz"
                else
                    fail "$name" "exit $(cat "$BED_ART/run/$name.status"): $(cat "$BED_ART/run/$name.err")"
                fi
            fi
            kill "${streams[@]}" 2>/dev/null
            wait "${streams[@]}" 2>/dev/null
            wait_until 30 sh -c "[ \$(grep -c 'Status: Stop' /proc/asound/card$CARD/stream0) -eq 2 ]"
        done
    done
}
# running_at RATE COUNT: the stream file shows COUNT directions running, each at RATE.
running_at() { [ "$(grep -c "Momentary freq = $1 Hz" "/proc/asound/card$CARD/stream0")" -eq "$2" ]; }

# Without PipeWire the program cannot choose the rate (the program that opens the microphone
# does): a rate asked for is said not to be taken, and nothing else on the card moves.
check_rate_settings()
{
    local who="$1" via="$2" rate rates
    rates="$(cat "$BED_ART/gadget-rates")"
    for rate in ${rates//,/ }; do
        mixer_baseline
        local check="set.$via.$who.rate=$rate" status problem=""
        kestrola_as "$who" "$check" --set "rate=$rate"
        status="$(cat "$BED_ART/run/$check.status")"
        [ "$status" = 4 ] || problem+="exit $status, wanted 4 ($(cat "$BED_ART/run/$check.err")); "
        grep -q "rate" "$BED_ART/run/$check.err" || problem+="standard error does not name the rate: '$(cat "$BED_ART/run/$check.err")'; "
        [ "$(mixer_state)" = "20.00 on -20.00 on" ] || problem+="the card moved: $(mixer_state); "
        verdict "$check" "$problem"
    done
}

# --- The panel on Xvfb, as the seat user ---

BED_PANEL_PID=""
start_panel()
{
    E2E_ARTIFACTS="$BED_ART"
    E2E_KEEP_HOME=1
    # shellcheck source=tests/e2e/lib.sh
    . "$BED_TOP/tests/e2e/lib.sh"
    # The e2e helpers' own failures (one message, where they would end the scenario) become
    # this bed's check lines, and the checks go on.
    fail() { if [ $# -ge 2 ]; then bed_fail "$@"; else bed_fail panel.display "$1"; fi; }
    e2e_start_display || return 1
    as seat "$KESTROLA" >"$BED_ART/panel.out" 2>"$BED_ART/panel.err" &
    BED_PANEL_PID=$!
    E2E_PIDS+=("$BED_PANEL_PID")
    BED_WINDOW="$(e2e_wait_window "Kestrola v" 120)" || return 1
    read -r wx wy ww wh < <(e2e_geometry "$BED_WINDOW")
}

stop_panel()
{
    [ -n "$BED_PANEL_PID" ] || return 0
    kill "$BED_PANEL_PID" 2>/dev/null
    wait_until 30 bash -c "! kill -0 $BED_PANEL_PID" || kill -9 "$BED_PANEL_PID" 2>/dev/null
}

# The panel's answer to --status agrees with amixer (the request goes to the running panel).
panel_agrees()
{
    kestrola_as seat "$1" --status --json || return 1
    [ -z "$(status_agrees "$BED_ART/run/$1.out")" ]
}

check_panel_shows()
{
    mixer_set "$IN_GAIN" 24 "$IN_SWITCH" on "$OUT_LEVEL" 60 "$OUT_SWITCH" off
    if wait_until 60 panel_agrees panel.shows; then
        pass panel.shows-card
    else
        fail panel.shows-card "$(cat "$BED_ART/run/panel.shows.out" "$BED_ART/run/panel.shows.err"); panel: $(tail -n 5 "$BED_ART/panel.err")"
    fi
    # The window as it shows the card: nothing on it may still be settling.
    e2e_wait_region_still "$wx" "$wy" "$ww" "$wh"
    e2e_screenshot "$BED_ART/panel.png"
    kestrola_as seat panel.status.text --status && verdict panel.status.text "$(text_status_agrees "$BED_ART/run/panel.status.text.out")" \
        || fail panel.status.text "exit $(cat "$BED_ART/run/panel.status.text.status"): $(cat "$BED_ART/run/panel.status.text.err")"
}

check_amixer_reaches_panel()
{
    local row control value
    while read -r control value; do
        mixer_set "${!control}" "$value"
        wait_until 30 panel_agrees "panel.amixer.$control" && pass "panel.amixer-change.$control=$value" \
            || fail "panel.amixer-change.$control=$value" "amixer: $(mixer_state); panel: $(cat "$BED_ART/run/panel.amixer.$control.out")"
    done <<ROWS
IN_GAIN 61
IN_SWITCH off
OUT_LEVEL 17
OUT_SWITCH on
ROWS
}

top_windows() { xwininfo -root -children | grep -c '^ *0x'; }
more_top_windows() { [ "$(top_windows)" -gt "$1" ]; }

# Help > Troubleshooting's text, as its Copy button puts it on the clipboard.
read_troubleshooting()
{
    xdotool mousemove --sync $((wx + 200)) $((wy + 200))
    sleep 0.3
    xdotool windowactivate --sync "$BED_WINDOW"
    # The menu is a window of its own: the keys go to it once it is there.
    local windows
    windows="$(top_windows)"
    e2e_click $((wx + 118)) $((wy + 12))
    wait_until 10 more_top_windows "$windows" || return 1
    xdotool key Down Down Return
    local report
    report="$(e2e_wait_window "Kestrola Troubleshooting" 30)" || return 1
    local rx ry rw rh
    read -r rx ry rw rh < <(e2e_geometry "$report")
    # The menu's and the window's first frames go once everything on the screen is drawn anew.
    e2e_wait_region_still 0 0 1280 1024
    e2e_screenshot "$BED_ART/troubleshooting.png"
    xwininfo -root -tree >"$BED_ART/troubleshooting-windows.txt" 2>&1
    # Where the Help menu was drawn on the panel: how long until the panel draws itself there
    # again, for the results (not judged).
    local menuArea="$((wx + 80)) $wy 220 60" menuSum started
    menuSum="$(e2e_region_sum $menuArea)"
    started="$(date +%s%N)"
    if wait_until 10 e2e_region_is_not $menuArea "$menuSum"; then
        echo "the menu's area of the panel changed $((($(date +%s%N) - started) / 1000000)) ms after the screenshot" >"$BED_ART/troubleshooting-menu-area"
        e2e_screenshot "$BED_ART/troubleshooting-later.png"
    else
        echo "the menu's area of the panel did not change within 10 s of the screenshot" >"$BED_ART/troubleshooting-menu-area"
    fi
    # Copy sits in the bottom right corner, 10 pixels in, 90 by 26.
    e2e_click $((rx + rw - 10 - 45)) $((ry + rh - 10 - 13))
    wait_until 10 sh -c "xclip -o -selection clipboard | grep -q ." || return 1
    xclip -o -selection clipboard >"$BED_ART/troubleshooting.txt"
    xdotool key Escape
    return 0
}

check_troubleshooting()
{
    if ! read_troubleshooting; then
        fail panel.troubleshooting "no report could be copied from Help > Troubleshooting"
        return
    fi
    local text="$BED_ART/troubleshooting.txt" problem="" row
    # Each line the report must have on this card: the card, and each part's control found from
    # the descriptors with the driver's list.
    while read -r row; do
        grep -qF -- "$row" "$text" || problem+="no line with '$row'; "
    done <<ROWS
✓ Sound card $CARD, control device /dev/snd/controlC$CARD: this user may open it
✓ Control for the input level: "$IN_GAIN", from the descriptors and the driver's usbmixer list
✓ Control for the input mute: "$IN_SWITCH", from the descriptors and the driver's usbmixer list
✓ Control for the output level: "$OUT_LEVEL", from the descriptors and the driver's usbmixer list
✓ Control for the output mute: "$OUT_SWITCH", from the descriptors and the driver's usbmixer list
✓ Driver snd-usb-audio holds its audio control interface
, serial $SERIAL
✓ udev rule /etc/udev/rules.d/70-kestrola.rules is installed
ROWS
    grep -q "UAC1" "$text" && problem+="it names the gadget's own card; "
    verdict panel.troubleshooting "$problem"
}

# --- Unplugging and plugging, the driver let go and bound again ---

# panel_says_none NAME: the request through the panel says no microphone (3).
panel_says_none() { ! kestrola_as seat "$1" --status; [ "$(cat "$BED_ART/run/$1.status")" = 3 ]; }

# alone_check NAME none|agrees: root's request, made without a panel (root's runtime folder is
# not the panel's), says no microphone, or the card's state.
alone_check()
{
    local name="$1" wanted="$2"
    # Without a microphone the text carries the troubleshooting report.
    if [ "$wanted" = none ]; then kestrola_as root "$name" --status; else kestrola_as root "$name" --status --json; fi
    local status
    status="$(cat "$BED_ART/run/$name.status")"
    if [ "$wanted" = none ]; then
        [ "$status" = 3 ] && pass "$name" || fail "$name" "exit $status, wanted 3: $(cat "$BED_ART/run/$name.out")"
    elif [ "$status" = 0 ]; then
        verdict "$name" "$(status_agrees "$BED_ART/run/$name.out")"
    else
        fail "$name" "exit $status: $(cat "$BED_ART/run/$name.err")"
    fi
}

check_unplug_plug()
{
    mixer_set "$IN_GAIN" 30 "$OUT_LEVEL" 66 "$IN_SWITCH" on "$OUT_SWITCH" on
    local before
    before="$(mixer_state)"
    events_start unplug
    bed_unplug || fail plug.unplug "the card stayed after usbip detach"
    if wait_until 60 panel_says_none plug.gone; then
        pass plug.unplugged-says-none
    else
        fail plug.unplugged-says-none "exit $(cat "$BED_ART/run/plug.gone.status"): $(cat "$BED_ART/run/plug.gone.out")"
    fi
    events_stop
    alone_check plug.unplugged-alone-says-none none
    grep -q "No USB device $VENDOR:$PRODUCT is attached" "$BED_ART/run/plug.unplugged-alone-says-none.out" \
        && pass plug.unplugged-alone-report || fail plug.unplugged-alone-report "$(cat "$BED_ART/run/plug.unplugged-alone-says-none.out")"
    e2e_screenshot "$BED_ART/panel-unplugged.png"
    grep -q "No USB device $VENDOR:$PRODUCT is attached" "$BED_ART/run/plug.gone.out" && pass plug.unplugged-report \
        || fail plug.unplugged-report "$(cat "$BED_ART/run/plug.gone.out" "$BED_ART/run/plug.gone.err")"

    events_start plug
    bed_plug || fail plug.plug "no card after usbip attach"
    if wait_until 60 panel_agrees plug.back; then
        pass plug.plugged-back
    else
        fail plug.plugged-back "amixer: $(mixer_state); panel: $(cat "$BED_ART/run/plug.back.out" "$BED_ART/run/plug.back.err")"
    fi
    events_stop
    alone_check plug.plugged-back-alone agrees
    record_files replugged
    echo "before unplugging: $before; after plugging in: $(mixer_state)" >"$BED_ART/replug-values"
    e2e_screenshot "$BED_ART/panel-replugged.png"
}

# The audio interfaces snd-usb-audio holds, the control interface first.
driver_interfaces() { ls /sys/bus/usb/drivers/snd-usb-audio/ | grep "^$(basename "$(bed_usb_device)"):" | sort; }

check_unbind_bind()
{
    local interfaces interface device
    device="$(bed_usb_device)"
    interfaces="$(driver_interfaces)"
    [ -n "$interfaces" ] || { fail driver.unbind "snd-usb-audio holds none of $device's interfaces"; return; }
    events_start unbind
    for interface in $interfaces; do echo "$interface" >/sys/bus/usb/drivers/snd-usb-audio/unbind; done
    wait_until 60 bed_no_card || fail driver.unbind "the card stayed after its interfaces were let go"
    if wait_until 30 panel_says_none driver.gone; then
        pass driver.unbound-says-none
    else
        fail driver.unbound-says-none "exit $(cat "$BED_ART/run/driver.gone.status"): $(cat "$BED_ART/run/driver.gone.out")"
    fi
    events_stop
    alone_check driver.unbound-alone-says-none none
    grep -q "✗ No driver holds its audio control interface" "$BED_ART/run/driver.unbound-alone-says-none.out" \
        && pass driver.unbound-alone-report || fail driver.unbound-alone-report "$(cat "$BED_ART/run/driver.unbound-alone-says-none.out")"
    e2e_screenshot "$BED_ART/panel-unbound.png"
    [ -e "$device" ] || fail driver.device-stays "the USB device went with its driver"
    grep -q "✗ No driver holds its audio control interface" "$BED_ART/run/driver.gone.out" && pass driver.unbound-report \
        || fail driver.unbound-report "$(cat "$BED_ART/run/driver.gone.out" "$BED_ART/run/driver.gone.err")"

    events_start bind
    # Binding the control interface makes the driver claim the streaming ones itself.
    echo "$(echo "$interfaces" | head -n 1)" >/sys/bus/usb/drivers/snd-usb-audio/bind
    wait_until 60 bed_card || fail driver.bind "no card after binding $(echo "$interfaces" | head -n 1)"
    CARD="$(bed_card)"
    if wait_until 30 panel_agrees driver.back; then
        pass driver.bound-again
    else
        fail driver.bound-again "amixer: $(mixer_state); panel: $(cat "$BED_ART/run/driver.back.out" "$BED_ART/run/driver.back.err")"
    fi
    events_stop
    alone_check driver.bound-again-alone agrees
    record_files bound-again
    e2e_screenshot "$BED_ART/panel-bound-again.png"
}

# wanted GROUP: whether KESTROLA_KERNEL_BED_ONLY (a list of groups, all when empty) takes it.
wanted() { [ -z "${BED_ONLY:-}" ] || [[ " $BED_ONLY " == *" $1 "* ]]; }

bed_run_checks()
{
    if wanted card; then
        check_card
        record_files plugged
    fi
    local who
    if wanted alone; then
        for who in root seat; do
            bed_fresh_homes
            check_status "$who" alone
            check_settings "$who" alone
            check_rate_settings "$who" alone
        done
        check_rate_while_streaming root alone
    fi

    wanted panel || return 0
    bed_fresh_homes
    if start_panel; then
        check_panel_shows
        check_status seat panel
        check_settings seat panel
        check_amixer_reaches_panel
        check_rate_while_streaming seat panel
        check_troubleshooting
        check_unplug_plug
        check_unbind_bind
        e2e_screenshot "$BED_ART/panel-end.png"
    else
        fail panel.starts "no panel window: $(tail -n 20 "$BED_ART/panel.err")"
    fi
    stop_panel
}
