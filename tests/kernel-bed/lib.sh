# The guest's helpers: check lines, deadlines, the seat user, the microphone's card and amixer,
# the gadget and its USB/IP link, and what udev says while they change. Sourced by guest.sh.
# shellcheck shell=bash

BED_CHECKS="$results/checks"
BED_ART="$results/artifacts"
BED_EVENTS="$results/events"
mkdir -p "$BED_ART" "$BED_EVENTS"
: >"$BED_CHECKS"
KESTROLA="$BED_BUILD/kestrola"
GADGET=/sys/kernel/config/usb_gadget/kestrola
UDC=usbip-vudc.0
VENDOR=1209
PRODUCT=4b53
SERIAL=KB0000000001
# The names snd-usb-audio gives the gadget's two feature units: it takes each unit's own string
# ("Capture Volume", "Playback Volume") and adds the control's kind.
IN_GAIN='Capture Volume Capture Volume'
IN_SWITCH='Capture Volume Capture Switch'
OUT_LEVEL='Playback Volume Playback Volume'
OUT_SWITCH='Playback Volume Playback Switch'

log() { echo "[$(cut -d' ' -f1 /proc/uptime)] $*"; }

pass() { echo "PASS $1" >>"$BED_CHECKS"; log "PASS $1"; }
# fail NAME DETAIL: the detail is kept on one line, so that each check is one line of the results.
bed_fail() { echo "FAIL $1: $(echo "${*:2}" | tr '\n' ' ' | cut -c1-600)" >>"$BED_CHECKS"; log "FAIL $1: ${*:2}"; return 1; }
fail() { bed_fail "$@"; }
# verdict NAME PROBLEM: PASS when PROBLEM is empty.
verdict() { if [ -z "$2" ]; then pass "$1"; else fail "$1" "$2"; fi; }

# Runs "$@" until it succeeds or SECONDS pass; returns its last status.
wait_until()
{
    local seconds="$1"; shift
    local deadline=$(($(date +%s%N) / 1000000 + seconds * 1000))
    until "$@" >/dev/null 2>&1; do
        [ $(($(date +%s%N) / 1000000)) -ge "$deadline" ] && return 1
        sleep 0.1
    done
}

# --- Users ---

# A fresh home and runtime folder for each run of the program as that user, so that no state of
# one run (the settings file, the single-instance socket) reaches the next unless meant to.
BED_ROOT_HOME=/run/kb-root-home
BED_SEAT_HOME=/home/$BED_SEAT_NAME
BED_SEAT_RUNTIME=/run/user/$BED_SEAT_UID

# as USER CMD...: the command with a clean environment as root or as the seat user; DISPLAY goes
# along when set.
as()
{
    local who="$1"; shift
    local environment=(PATH=/usr/sbin:/usr/bin:/sbin:/bin LANG=C.UTF-8 KESTROLA_BACKEND=linux
        DBUS_SYSTEM_BUS_ADDRESS=unix:path=/run/kb-no-system-bus)
    [ -n "${DISPLAY:-}" ] && environment+=("DISPLAY=$DISPLAY")
    local variable
    for variable in ASAN_OPTIONS UBSAN_OPTIONS LSAN_OPTIONS; do
        local given="BED_$variable"
        [ -n "${!given:-}" ] && environment+=("$variable=${!given}")
    done
    if [ "$who" = root ]; then
        env -i "${environment[@]}" HOME="$BED_ROOT_HOME" XDG_RUNTIME_DIR=/run/kb-root-runtime USER=root LOGNAME=root "$@"
    else
        setpriv --reuid="$BED_SEAT_UID" --regid="$BED_SEAT_UID" --clear-groups --reset-env \
            env -i "${environment[@]}" HOME="$BED_SEAT_HOME" XDG_RUNTIME_DIR="$BED_SEAT_RUNTIME" \
            USER="$BED_SEAT_NAME" LOGNAME="$BED_SEAT_NAME" "$@"
    fi
}

# kestrola_as USER NAME ARGS...: runs the panel's command line once, with a deadline; leaves
# $BED_ART/run/NAME.{out,err,status}. Returns its exit status.
kestrola_as()
{
    local who="$1" name="$2"; shift 2
    local base="$BED_ART/run/$name" status=0 started
    mkdir -p "$BED_ART/run"
    started="$(date +%s%N)"
    as "$who" timeout -k 5 60 "$KESTROLA" "$@" >"$base.out" 2>"$base.err" || status=$?
    echo "$status" >"$base.status"
    log "kestrola $* as $who: exit $status in $((($(date +%s%N) - started) / 1000000)) ms"
    return "$status"
}

bed_make_users()
{
    grep -q "^$BED_SEAT_NAME:" /etc/passwd \
        || echo "$BED_SEAT_NAME:x:$BED_SEAT_UID:$BED_SEAT_UID:Kestrola seat user:$BED_SEAT_HOME:/bin/bash" >>/etc/passwd
    grep -q "^$BED_SEAT_NAME:" /etc/group || echo "$BED_SEAT_NAME:x:$BED_SEAT_UID:" >>/etc/group
    mkdir -p /home
    mount -t tmpfs -o mode=755 home /home
    mkdir -p "$BED_SEAT_HOME" "$BED_SEAT_RUNTIME" "$BED_ROOT_HOME" /run/kb-root-runtime
    chown "$BED_SEAT_UID:$BED_SEAT_UID" "$BED_SEAT_HOME" "$BED_SEAT_RUNTIME"
    chmod 700 "$BED_SEAT_RUNTIME" /run/kb-root-runtime
}

# Empties the users' homes, as for a first start.
bed_fresh_homes()
{
    rm -rf "${BED_SEAT_HOME:?}"/.[!.]* "${BED_SEAT_HOME:?}"/* "${BED_ROOT_HOME:?}"/.[!.]* "${BED_ROOT_HOME:?}"/* 2>/dev/null
    return 0
}

# The seat as logind leaves it for udev: the folder whose presence tells udev that logind runs,
# and seat0's file naming its active session and that session's user, whom udev's uaccess
# builtin gives an ACL on each device tagged uaccess.
bed_make_seat()
{
    mkdir -p /run/systemd/seats /run/systemd/sessions /run/systemd/users
    cat >/run/systemd/seats/seat0 <<SEAT
# This is private data. Do not parse.
IS_SEAT0=1
CAN_MULTI_SESSION=1
CAN_TTY=1
CAN_GRAPHICAL=1
ACTIVE=c1
ACTIVE_UID=$BED_SEAT_UID
SESSIONS=c1
UIDS=$BED_SEAT_UID
SEAT
}

# --- udev ---

# The package's rule as the build renders it, else rendered here the same way.
bed_install_rule()
{
    local rendered="$BED_BUILD/packaging/70-kestrola.rules"
    mkdir -p /etc/udev/rules.d
    if [ -f "$rendered" ]; then
        cp "$rendered" /etc/udev/rules.d/70-kestrola.rules
    else
        sed -e "s/@KESTROLA_PRODUCT_NAME@/Kestrola/g" -e "s/@KESTROLA_RULE_VENDOR@/$VENDOR/g" \
            -e "s/@KESTROLA_RULE_PRODUCT@/$PRODUCT/g" "$BED_TOP/packaging/70-kestrola.rules.in" \
            >/etc/udev/rules.d/70-kestrola.rules
    fi
    grep -q "ATTR{idVendor}==\"$VENDOR\", ATTR{idProduct}==\"$PRODUCT\"" /etc/udev/rules.d/70-kestrola.rules
}

bed_start_udev()
{
    /lib/systemd/systemd-udevd --daemon >"$BED_ART/udevd.log" 2>&1 || return 1
    wait_until 30 udevadm control --ping || return 1
    udevadm trigger --type=subsystems --action=add
    udevadm trigger --type=devices --action=add
    udevadm settle --timeout=60
}

# A change event that carries a mark: once udev's own event with it is seen, everything the
# kernel said before it has been handled by udev and seen by the monitor.
bed_marker() { echo "change $1" >/sys/devices/virtual/mem/null/uevent; }

# events_start NAME: records udev's monitor into $BED_EVENTS/NAME.log until events_stop.
events_start()
{
    BED_EVENT_NAME="$1"
    BED_EVENT_RAW="$BED_EVENTS/.$1.raw"
    udevadm monitor --kernel --udev --property >"$BED_EVENT_RAW" 2>&1 &
    BED_EVENT_PID=$!
    local mark
    mark="$(cat /proc/sys/kernel/random/uuid)"
    # The monitor listens once it has seen a mark sent after it started.
    wait_until 20 bash -c "bed_marker_again() { echo 'change $mark' >/sys/devices/virtual/mem/null/uevent; };
        bed_marker_again; grep -q 'SYNTH_UUID=$mark' '$BED_EVENT_RAW'"
}

# Stops the monitor after the last event udev handled, and keeps the log without the marks, and
# a summary of one line an event: source, action, device path, subsystem.
events_stop()
{
    local mark
    udevadm settle --timeout=60
    mark="$(cat /proc/sys/kernel/random/uuid)"
    bed_marker "$mark"
    wait_until 20 bash -c "[ \$(grep -c 'SYNTH_UUID=$mark' '$BED_EVENT_RAW') -ge 2 ]"
    kill "$BED_EVENT_PID" 2>/dev/null
    wait "$BED_EVENT_PID" 2>/dev/null
    # udev's lines start "UDEV  [", the kernel's "KERNEL[".
    awk -v RS= -v ORS='\n\n' '!/SYNTH_UUID=/ && /^(KERNEL|UDEV) *\[/' "$BED_EVENT_RAW" >"$BED_EVENTS/$BED_EVENT_NAME.log"
    awk -v RS= '/^(KERNEL|UDEV) *\[/ && !/SYNTH_UUID=/ { split($0, line, "\n"); gsub(/ +/, " ", line[1]); sub(/ \[/, "[", line[1]); print line[1] }' \
        "$BED_EVENT_RAW" >"$BED_EVENTS/$BED_EVENT_NAME.order"
    rm -f "$BED_EVENT_RAW"
}

# --- The microphone's card ---

# Prints the number of the card snd-usb-audio made for the microphone (not the gadget's own).
bed_card()
{
    local file
    for file in /proc/asound/card[0-9]*/usbid; do
        [ -f "$file" ] || continue
        if [ "$(cat "$file")" = "$VENDOR:$PRODUCT" ]; then
            basename "$(dirname "$file")" | sed 's/^card//'
            return 0
        fi
    done
    return 1
}
bed_no_card() { ! bed_card >/dev/null; }

# The microphone's USB device in sysfs (the one on the virtual host controller).
bed_usb_device()
{
    local device
    for device in /sys/bus/usb/devices/*; do
        [ -f "$device/idVendor" ] || continue
        [ "$(cat "$device/idVendor"):$(cat "$device/idProduct")" = "$VENDOR:$PRODUCT" ] && { echo "$device"; return 0; }
    done
    return 1
}

# mixer_values CONTROL...: each control's value as amixer reads it, on one line: dB for a volume
# (from the range and the dB range the driver gives, to two decimals), on/off for a switch, "?"
# for one the card does not have. One amixer for all of them: under the emulator each process
# takes a while to start.
mixer_values()
{
    local IFS='|'
    amixer -c "$CARD" contents 2>/dev/null | awk -v wanted="$*" '
        function keep() {
            if (name == "") return
            if (boolean || !hasDb) got[name] = value
            else got[name] = sprintf("%.2f", low + (value - min) * (high - low) / (max - min))
        }
        /^numid=/ { keep(); name = $0; sub(/.*name=\x27/, "", name); sub(/\x27.*/, "", name); boolean = 0; hasDb = 0; value = "" }
        /type=BOOLEAN/ { boolean = 1 }
        /type=INTEGER/ { n = split($0, f, ","); for (i = 1; i <= n; i++) { if (f[i] ~ /^min=/) min = substr(f[i], 5); if (f[i] ~ /^max=/) max = substr(f[i], 5) } }
        /^  : values=/ { value = $0; sub(/.*values=/, "", value); sub(/,.*/, "", value) }
        /dBminmax-min=/ { hasDb = 1; low = $0; sub(/.*min=/, "", low); sub(/dB.*/, "", low); high = $0; sub(/.*max=/, "", high); sub(/dB.*/, "", high) }
        END {
            keep()
            n = split(wanted, w, "|")
            for (i = 1; i <= n; i++) printf "%s%s", (i > 1 ? " " : ""), ((w[i] in got) ? got[w[i]] : "?")
            print ""
        }'
}
mixer() { mixer_values "$1"; }

# mixer_set CONTROL VALUE...: amixer's own values (raw, or on/off), as many pairs as given.
mixer_set()
{
    while [ $# -ge 2 ]; do
        printf "cset name='%s' %s\n" "$1" "$2"
        shift 2
    done | amixer -q -c "$CARD" -s
}

# The card's four controls as one line: input dB, input switch, output dB, output switch.
mixer_state() { mixer_values "$IN_GAIN" "$IN_SWITCH" "$OUT_LEVEL" "$OUT_SWITCH"; }

# A known state to change from: input 20 dB, output -20 dB, nothing muted.
mixer_baseline() { mixer_set "$IN_GAIN" 40 "$IN_SWITCH" on "$OUT_LEVEL" 40 "$OUT_SWITCH" on; }

# status_agrees FILE: empty when the JSON state in FILE is the card's as amixer shows it, else what differs.
status_agrees()
{
    python3 - "$1" "$(mixer_state)" <<'PY'
import json, sys
try:
    v = json.load(open(sys.argv[1]))
except Exception as e:
    print("not JSON (%s): %r" % (e, open(sys.argv[1]).read()[:200])); sys.exit()
gain, inSwitch, level, outSwitch = sys.argv[2].split()
wanted = {"input-gain": [float(gain)] * 2, "input-mute": inSwitch == "off",
          "output-level": [float(level)] * 2, "output-mute": outSwitch == "off"}
wrong = []
for key, value in wanted.items():
    got = v.get(key)
    same = (isinstance(got, list) and len(got) == 2 and all(abs(a - b) < 0.01 for a, b in zip(got, value))) if isinstance(value, list) else got == value
    if not same:
        wrong.append("%s is %r, amixer says %r" % (key, got, value))
print("; ".join(wrong))
PY
}

# text_status_agrees FILE: the same for the plain --status text.
text_status_agrees()
{
    awk -v state="$(mixer_state)" '
        function near(a, b) { return a - b < 0.05 && b - a < 0.05 }
        BEGIN { split(state, s, " "); want["Input gain"] = s[1]; want["Input mute"] = (s[2] == "off" ? "on" : "off")
                want["Output level"] = s[3]; want["Output mute"] = (s[4] == "off" ? "on" : "off") }
        {
            label = $0; sub(/:.*/, "", label)
            if (!(label in want)) next
            seen[label] = 1
            rest = $0; sub(/^[^:]*: */, "", rest)
            if (label ~ /mute/) { if (rest != want[label]) wrong = wrong label " reads \"" rest "\", amixer says " want[label] "; " }
            else if (split(rest, v, " ") < 5 || !near(v[1], want[label]) || !near(v[4], want[label]))
                wrong = wrong label " reads \"" rest "\", amixer says " want[label] " dB; "
        }
        END { for (label in want) if (!(label in seen)) wrong = wrong "no \"" label "\" line; "; printf "%s", wrong }' "$1"
}

# --- The gadget and its link ---

bed_make_gadget()
{
    modprobe libcomposite && modprobe usb_f_uac1 && modprobe usbip-vudc && modprobe vhci-hcd || return 1
    [ -d /sys/kernel/config/usb_gadget ] || mount -t configfs configfs /sys/kernel/config
    mkdir -p "$GADGET" || return 1
    cd "$GADGET" || return 1
    echo 0x1209 >idVendor
    echo 0x4b53 >idProduct
    echo 0x0000 >bcdDevice
    echo 0x0200 >bcdUSB
    mkdir -p strings/0x409
    echo "Velt Audio" >strings/0x409/manufacturer
    echo "Kestrola" >strings/0x409/product
    echo "$SERIAL" >strings/0x409/serialnumber
    mkdir -p configs/c.1/strings/0x409
    echo "Kestrola" >configs/c.1/strings/0x409/configuration
    echo 100 >configs/c.1/MaxPower
    local function=functions/uac1.kestrola
    mkdir -p "$function" || return 1
    # The gadget's "p_" side is what it sends to the host, the host's capture (the microphone's
    # input), its "c_" side what it takes from the host (the headphone output). Volumes are in
    # 1/256 dB: the input 0 to 34 dB, the output -40 to 0 dB, both in 0.5 dB steps.
    local setting
    for setting in p_chmask=3 c_chmask=3 p_srate=44100,48000 c_srate=44100,48000 p_ssize=2 c_ssize=2 \
        p_mute_present=1 p_volume_present=1 p_volume_min=0 p_volume_max=$((34 * 256)) p_volume_res=128 \
        c_mute_present=1 c_volume_present=1 c_volume_min=$((-40 * 256)) c_volume_max=0 c_volume_res=128; do
        echo "${setting#*=}" >"$function/${setting%%=*}" || { log "the gadget refused $setting"; return 1; }
    done
    log "gadget rates: capture $(cat "$function/p_srate"), playback $(cat "$function/c_srate")"
    cat "$function/p_srate" >"$BED_ART/gadget-rates"
    ln -s "$function" configs/c.1/
    echo "$UDC" >UDC || return 1
    cd / || return 1
}

bed_start_usbipd()
{
    usbipd --device --ipv4 >"$BED_ART/usbipd.log" 2>&1 &
    BED_USBIPD_PID=$!
}

# The port of vhci-hcd the microphone is attached to.
bed_port() { usbip port 2>/dev/null | awk '/^Port [0-9]+:/ { port = $2; sub(/:$/, "", port) } /1209:4b53/ { print port + 0; exit }'; }

# Plugs the microphone in: attaches the gadget to the virtual host controller (usbipd may still
# be starting to listen) and waits for its card.
bed_plug()
{
    wait_until 30 usbip attach -r 127.0.0.1 -d "$UDC" || { log "usbip attach failed: $(usbip attach -r 127.0.0.1 -d "$UDC" 2>&1)"; return 1; }
    wait_until 60 bed_card || { log "no card after attaching"; return 1; }
    CARD="$(bed_card)"
    udevadm settle --timeout=60
}

bed_unplug()
{
    local port
    port="$(bed_port)"
    [ -n "$port" ] || { log "no port holds the microphone"; return 1; }
    usbip detach -p "$port" >/dev/null || return 1
    wait_until 60 bed_no_card
}

# --- Setup ---

bed_setup()
{
    log "kernel $(uname -r), $BED_ACCEL"
    # A sanitizer build's reports, from the seat user's runs too.
    chmod 1777 "$results/sanitizer"
    bed_make_users || return 1
    bed_make_seat
    bed_install_rule || { fail setup.udev-rule "the package's rule does not name $VENDOR:$PRODUCT"; return 1; }
    modprobe snd-usb-audio || { fail setup.modules "snd-usb-audio does not load"; return 1; }
    bed_start_udev || { fail setup.udev "systemd-udevd did not start"; return 1; }
    bed_make_gadget || { fail setup.gadget "the UAC1 gadget could not be made (see guest.log)"; return 1; }
    bed_start_usbipd
    events_start first-plug
    bed_plug || { events_stop; fail setup.plug "the gadget's card did not appear on the virtual host controller"; return 1; }
    events_stop
    log "microphone on card $CARD, port $(bed_port)"
    cat /proc/asound/cards >"$BED_ART/cards"
    amixer -c "$CARD" contents >"$BED_ART/amixer-contents" 2>&1
    return 0
}

bed_teardown()
{
    [ -n "${BED_USBIPD_PID:-}" ] && kill "$BED_USBIPD_PID" 2>/dev/null
    udevadm control --exit 2>/dev/null
    return 0
}
