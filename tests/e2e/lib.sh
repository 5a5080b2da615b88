# End-to-end helpers: a virtual display with a real window manager, the real binary with a fresh
# home, and xdotool to drive it. Source this file; everything started here is stopped on exit.
# shellcheck shell=bash

E2E_PIDS=()
E2E_TOP="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
KESTROLA_BIN="${KESTROLA_BIN:-$E2E_TOP/build/kestrola}"
KESTROLA_SIM_BIN="${KESTROLA_SIM_BIN:-$E2E_TOP/build/kestrola-sim}"
E2E_ARTIFACTS="${KESTROLA_E2E_ARTIFACTS:-$E2E_TOP/build/e2e-artifacts}"

e2e_cleanup()
{
    local pid
    for pid in "${E2E_PIDS[@]}"; do
        kill "$pid" 2>/dev/null || true
    done
    for pid in "${E2E_PIDS[@]}"; do
        for _ in $(seq 50); do
            kill -0 "$pid" 2>/dev/null || break
            sleep 0.1
        done
        kill -9 "$pid" 2>/dev/null || true
    done
    [ -n "${E2E_HOME:-}" ] && [ -z "${E2E_KEEP_HOME:-}" ] && rm -rf "$E2E_HOME"
    return 0
}
trap e2e_cleanup EXIT

fail()
{
    echo "FAIL: $*" >&2
    if [ -n "${E2E_HOME:-}" ]; then
        echo "--- stdout ---" >&2; cat "$E2E_HOME/stdout" 2>/dev/null | tail -n 40 >&2
        echo "--- stderr ---" >&2; cat "$E2E_HOME/stderr" 2>/dev/null | tail -n 40 >&2
    fi
    [ -n "${DISPLAY:-}" ] && e2e_screenshot "$E2E_ARTIFACTS/$(basename "$0" .sh)-failure.png" >/dev/null 2>&1
    exit 1
}

# Runs "$@" until it succeeds or the timeout (seconds) passes.
wait_for()
{
    local timeout="$1"; shift
    local deadline=$((SECONDS + timeout))
    until "$@" >/dev/null 2>&1; do
        [ "$SECONDS" -ge "$deadline" ] && return 1
        sleep 0.1
    done
}

# Starts Xvfb on a display it picks itself (so parallel tests never collide), and openbox on it,
# and exports DISPLAY.
e2e_start_display()
{
    local numberFile
    numberFile="$(mktemp)"
    # -noreset: without it the server resets when its last client leaves (xdpyinfo below), and a
    # client connecting during that reset is refused.
    if [ "${E2E_DISPLAY_SERVER:-xvfb}" = dummy ]; then
        e2e_start_dummy_server "$numberFile"
    else
        Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$numberFile" >/dev/null 2>&1 &
        E2E_PIDS+=("$!")
    fi
    wait_for 30 test -s "$numberFile" || fail "the X server did not start"
    export DISPLAY=":$(head -n 1 "$numberFile")"
    rm -f "$numberFile"
    wait_for 30 xdpyinfo || fail "display $DISPLAY does not answer"

    # The window manager, started again if it does not come up (its log goes to the artifacts).
    mkdir -p "$E2E_ARTIFACTS"
    local wmLog="$E2E_ARTIFACTS/$(basename "$0" .sh)-openbox.log" try
    for try in 1 2 3; do
        openbox >>"$wmLog" 2>&1 &
        local wm=$!
        E2E_PIDS+=("$wm")
        if wait_for 10 sh -c 'xprop -root _NET_SUPPORTING_WM_CHECK | grep -q "window id"'; then
            e2e_start_settings_daemon 1
            return 0
        fi
        echo "openbox did not come up (try $try)" >>"$wmLog"
        kill "$wm" 2>/dev/null
    done
    fail "openbox did not start (see $wmLog)"
}

# An XSETTINGS daemon serving this desktop scale and a theme's name, as every desktop runs one;
# called again, it takes the place of the one before. Without it the framework asks gsettings
# for the theme as it starts: it forks while the panel's own threads already open files, and
# under the USB emulator's preload library (whose open() takes a lock) a child forked while one
# of them held that lock hangs before it runs gsettings, and the panel waits for it for ever.
e2e_start_settings_daemon()
{
    # A test package: the headless run of the README's run command goes without.
    command -v xsettingsd >/dev/null || return 0
    if [ -n "${E2E_SETTINGS_DAEMON:-}" ]; then
        kill "$E2E_SETTINGS_DAEMON" 2>/dev/null || true
        wait "$E2E_SETTINGS_DAEMON" 2>/dev/null || true
        wait_for 10 xsettings_free || fail "the XSETTINGS daemon did not go"
    fi
    local config="$E2E_ARTIFACTS/$(basename "$0" .sh)-xsettingsd.conf"
    printf 'Gdk/WindowScalingFactor %s\nNet/ThemeName "Adwaita"\n' "$1" >"$config"
    xsettingsd -c "$config" >/dev/null 2>&1 &
    E2E_SETTINGS_DAEMON=$!
    E2E_PIDS+=("$E2E_SETTINGS_DAEMON")
    wait_for 10 xsettings_owned || fail "the XSETTINGS daemon did not start"
}

# Whether an XSETTINGS daemon serves the display's first screen (owns its selection).
xsettings_owned()
{
    python3 -c '
import ctypes, sys
x11 = ctypes.cdll.LoadLibrary("libX11.so.6")
x11.XOpenDisplay.restype = ctypes.c_void_p
x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
x11.XInternAtom.restype = ctypes.c_ulong
x11.XGetSelectionOwner.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
x11.XGetSelectionOwner.restype = ctypes.c_ulong
display = x11.XOpenDisplay(None)
sys.exit(0 if display and x11.XGetSelectionOwner(display, x11.XInternAtom(display, b"_XSETTINGS_S0", 0)) else 1)
'
}
xsettings_free() { ! xsettings_owned; }

# With E2E_DISPLAY_SERVER=dummy, the display is Xorg's with its virtual video driver instead of
# Xvfb: its screen is an output with a 60 Hz mode, as a monitor's is, so the framework paces its
# repaints by that rate (on Xvfb it falls back to 100 Hz) and follows a desktop scale given by
# XSETTINGS, which it reads only for such outputs. Needs the packages of
# KESTROLA_BENCH_DISPLAY_PACKAGES (scripts/packages.sh); its log stays with the artifacts.
# Writes the display's number to $1.
e2e_start_dummy_server()
{
    local folder="$E2E_ARTIFACTS/xorg-dummy"
    mkdir -p "$folder"
    cat >"$folder/xorg.conf" <<'CONF'
Section "ServerFlags"
    Option "AutoAddDevices" "false"
    Option "AutoEnableDevices" "false"
    Option "DontVTSwitch" "true"
EndSection
Section "Device"
    Identifier "virtual"
    Driver "dummy"
    VideoRam 65536
EndSection
Section "Monitor"
    Identifier "monitor"
    HorizSync 28.0-80.0
    VertRefresh 48.0-75.0
    Modeline "1280x1024_60" 108.00 1280 1328 1440 1688 1024 1025 1028 1066 +hsync +vsync
EndSection
Section "Screen"
    Identifier "screen"
    Device "virtual"
    Monitor "monitor"
    DefaultDepth 24
    SubSection "Display"
        Depth 24
        Modes "1280x1024_60"
    EndSubSection
EndSection
CONF
    Xorg -displayfd 3 -config "$folder/xorg.conf" -logfile "$folder/xorg.log" -nolisten tcp -noreset \
        3>"$1" >/dev/null 2>&1 &
    E2E_PIDS+=("$!")
}

# A fresh home (settings, runtime folder and simulator socket live here) for the app's runs.
e2e_fresh_home()
{
    E2E_HOME="$(mktemp -d /tmp/kestrola-e2e.XXXXXX)"
    mkdir -p "$E2E_HOME/run"
    chmod 700 "$E2E_HOME/run"
    E2E_SETTINGS="$E2E_HOME/.config/Kestrola/Kestrola.settings"
    E2E_SIM_SOCKET="$E2E_HOME/sim.socket"
}

# Starts the panel with the simulated microphone; extra arguments go to the program.
# Sets E2E_APP_PID. Output goes to $E2E_HOME/stdout and $E2E_HOME/stderr (appended).
# E2E_RUNTIME, when set (empty too), is its XDG_RUNTIME_DIR instead of $E2E_HOME/run; E2E_TMPDIR
# its TMPDIR; E2E_AS, a command that runs it as another user (e.g. setpriv ...).
e2e_start_app()
{
    [ -n "${E2E_HOME:-}" ] || e2e_fresh_home
    ${E2E_AS:-} env HOME="$E2E_HOME" XDG_CONFIG_HOME= XDG_RUNTIME_DIR="${E2E_RUNTIME-$E2E_HOME/run}" \
        TMPDIR="${E2E_TMPDIR:-${TMPDIR:-}}" \
        KESTROLA_BACKEND="${KESTROLA_BACKEND:-sim}" KESTROLA_SIM_SOCKET="$E2E_SIM_SOCKET" \
        "$KESTROLA_BIN" "$@" >>"$E2E_HOME/stdout" 2>>"$E2E_HOME/stderr" &
    E2E_APP_PID=$!
    E2E_PIDS+=("$E2E_APP_PID")
}

# Runs the program once more in the same home (a second start); returns its exit status.
e2e_run_again()
{
    ${E2E_AS:-} env HOME="$E2E_HOME" XDG_CONFIG_HOME= XDG_RUNTIME_DIR="${E2E_RUNTIME-$E2E_HOME/run}" \
        TMPDIR="${E2E_TMPDIR:-${TMPDIR:-}}" \
        KESTROLA_BACKEND="${KESTROLA_BACKEND:-sim}" KESTROLA_SIM_SOCKET="$E2E_SIM_SOCKET" \
        timeout 20 "$KESTROLA_BIN" "$@" >>"$E2E_HOME/stdout.second" 2>>"$E2E_HOME/stderr.second"
}

# Prints the ids of visible windows whose title starts with the given text.
e2e_windows()
{
    xdotool search --onlyvisible --name "^$1" 2>/dev/null || true
}

# Waits for a visible window titled (prefix) $1 for up to $2 seconds, and for its place and size
# to settle (the window manager places and frames a new window in several steps); prints its id.
# (Call it as  wid=$(e2e_wait_window ...) || exit 1  : a failure inside $( ) cannot end the script.)
e2e_wait_window()
{
    local title="$1" timeout="${2:-20}"
    local deadline=$((SECONDS + timeout)) wid="" last="" now=""
    while [ "$SECONDS" -lt "$deadline" ]; do
        wid="$(e2e_windows "$title" | head -n 1)"
        if [ -n "$wid" ]; then
            now="$(e2e_geometry "$wid" 2>/dev/null)"
            if [ -n "$now" ] && [ "$now" = "$last" ]; then
                echo "$wid"
                return 0
            fi
            last="$now"
            sleep 0.3
        else
            last=""
            sleep 0.1
        fi
    done
    fail "no settled window titled '$title' within ${timeout}s"
}

# Prints "x y width height" of a window's content area in screen coordinates.
e2e_geometry()
{
    xwininfo -id "$1" | awk '
        /Absolute upper-left X/ { x = $NF }
        /Absolute upper-left Y/ { y = $NF }
        /^ *Width:/ { w = $NF }
        /^ *Height:/ { h = $NF }
        END { print x, y, w, h }'
}

# Sets the shell variables of where the panel puts its controls in a window at the default size
# (see LayoutPrinter.cpp): bounds as "x y width height" in the window's content, and each fader's
# thumb column and the thumb's centre at its maximum and minimum. Needs the display.
e2e_layout()
{
    local printed
    printed=$("$KESTROLA_LAYOUT_BIN") || fail "the panel's layout could not be printed"
    eval "$printed"
}

# Prints "x y" of the centre of bounds ("x y width height" in the window's content) on the screen,
# with the window's content at wx wy.
e2e_centre_of()
{
    local x y w h
    read -r x y w h <<<"$1"
    echo "$((wx + x + w / 2)) $((wy + y + h / 2))"
}

# Prints bounds ("x y width height" in the window's content) on the screen, for e2e_region_sum.
e2e_on_screen()
{
    local x y w h
    read -r x y w h <<<"$1"
    echo "$((wx + x)) $((wy + y)) $w $h"
}

# Prints the screen y of a fader's thumb centre at value; name is the fader's (inLeftFader, ...).
e2e_thumb_y()
{
    local name="$1" value="$2" top bottom low high
    top=$(eval echo "\$${name}TopY"); bottom=$(eval echo "\$${name}BottomY")
    low=$(eval echo "\$${name}Min"); high=$(eval echo "\$${name}Max")
    python3 -c "print(int($wy + $bottom + ($top - $bottom) * ($value - $low) / ($high - $low)))"
}

# Waits for the window to reach the place "X Y W H" it had before: a window may be mapped before
# the window manager has put it where it belongs.
e2e_wait_geometry()
{
    local wid="$1" wanted="$2"
    at_place() { [ "$(e2e_geometry "$wid")" = "$wanted" ]; }
    wait_for 10 at_place || fail "window at $(e2e_geometry "$wid"), wanted $wanted"
}

# Whether the window is W x H and centred on the screen, within 25 pixels: the window manager
# adds its frame after placing it.
e2e_is_centred()
{
    local x y w h sw sh
    read -r x y w h < <(e2e_geometry "$1")
    read -r sw sh < <(e2e_screen_size)
    [ "$w $h" = "$2 $3" ] \
        && [ $(( x + w / 2 - sw / 2 )) -ge -25 ] && [ $(( x + w / 2 - sw / 2 )) -le 25 ] \
        && [ $(( y + h / 2 - sh / 2 )) -ge -25 ] && [ $(( y + h / 2 - sh / 2 )) -le 25 ]
}

# Waits for the window to be W x H and centred: it may be mapped before the window manager has
# put it in its place.
e2e_wait_centred()
{
    wait_for 10 e2e_is_centred "$@" || fail "window at $(e2e_geometry "$1") (x y w h), not ${2}x$3 centred"
}

e2e_screen_size()
{
    xdpyinfo | awk '/dimensions:/ { split($2, s, "x"); print s[1], s[2] }'
}

# A click as a person makes it: the pointer arrives, then the button goes down and up.
e2e_click()
{
    xdotool mousemove --sync "$1" "$2"
    sleep 0.2
    xdotool mousedown 1
    sleep 0.05
    xdotool mouseup 1
}
e2e_drag()
{
    xdotool mousemove --sync "$1" "$2" mousedown 1
    local steps=8 i
    for i in $(seq 1 $steps); do
        xdotool mousemove --sync $(( $1 + ($3 - $1) * i / steps )) $(( $2 + ($4 - $2) * i / steps ))
        sleep 0.05
    done
    xdotool mouseup 1
}
e2e_key()     { xdotool key --clearmodifiers "$@"; }

# Asks the window manager to close a window, as its title bar's close button does (openbox's
# Alt+F4 sends the window the same close request). Retries while the window stays.
e2e_close_window()
{
    local wid="$1" try
    for try in 1 2 3; do
        xdotool windowactivate --sync "$wid" >/dev/null 2>&1 || true
        xdotool key --clearmodifiers alt+F4 >/dev/null 2>&1
        wait_for 3 sh -c "! xwininfo -id $wid | grep -q IsViewable" && return 0
    done
    fail "window $wid did not close"
}

e2e_screenshot()
{
    mkdir -p "$(dirname "$1")"
    import -window root "$1"
}

# Sends one command to the simulated microphone; prints its reply.
e2e_sim()
{
    "$KESTROLA_SIM_BIN" --socket "$E2E_SIM_SOCKET" "$@"
}

# Prints one field of the simulator's state (a JSON value) using python3.
e2e_sim_field()
{
    e2e_sim get | python3 -c 'import json,sys; v=json.load(sys.stdin); 
for k in sys.argv[1].split("."): v = v[int(k)] if isinstance(v, list) else v[k]
print(json.dumps(v))' "$1"
}

# The stored window state text, or nothing.
e2e_stored_position()
{
    [ -f "$E2E_SETTINGS" ] || return 0
    python3 -c 'import sys, xml.etree.ElementTree as E
r = E.parse(sys.argv[1]).getroot()
for v in r.iter("VALUE"):
    if v.get("name") == "WindowPosition": print(v.get("val", ""))' "$E2E_SETTINGS"
}

e2e_wait_exit()
{
    local pid="$1" timeout="${2:-10}"
    wait_for "$timeout" sh -c "! kill -0 $pid" || fail "process $pid still running after ${timeout}s"
}

# True when the simulator's field (JSON) satisfies a Python expression on v, e.g. 'v[0] > 14'.
e2e_sim_check()
{
    e2e_sim_field "$1" | python3 -c 'import json, sys
v = json.load(sys.stdin)
sys.exit(0 if eval(sys.argv[1]) else 1)' "$2"
}

# Waits until the simulator's field satisfies the expression (see e2e_sim_check).
e2e_wait_sim()
{
    local field="$1" condition="$2" timeout="${3:-10}"
    wait_for "$timeout" e2e_sim_check "$field" "$condition" \
        || fail "simulator $field never met: $condition (now $(e2e_sim_field "$field"))"
}

# Waits until the simulated microphone is attached and the panel has shown it (its first
# read-back sends the monitoring level, so the device has recorded USB requests).
e2e_wait_panel_ready()
{
    e2e_wait_sim attached 'v is True' "${1:-20}"
    e2e_wait_sim usb 'len(v) >= 2' "${1:-20}"
}

# Prints a checksum of a region of the screen (x y w h), to tell whether it changed.
e2e_region_sum()
{
    import -window root -crop "${3}x${4}+${1}+${2}" rgb:- 2>/dev/null | md5sum | cut -d' ' -f1
}

# Waits up to ten seconds until the region (x y w h) looks the same twice, a moment apart
# (moving level meters, for instance, have come to rest).
e2e_region_still_now()
{
    local first
    first="$(e2e_region_sum "$@")"
    sleep 0.3
    [ "$(e2e_region_sum "$@")" = "$first" ]
}
e2e_wait_region_still() { wait_for 10 e2e_region_still_now "$@"; }

# True when the region (x y w h) has / no longer has the given checksum; for wait_for.
e2e_region_is()     { [ "$(e2e_region_sum "$1" "$2" "$3" "$4")" = "$5" ]; }
e2e_region_is_not() { [ "$(e2e_region_sum "$1" "$2" "$3" "$4")" != "$5" ]; }

# The band across the controls' area, through its centre, where the blank panel writes its
# status line: "X Y W H" on the screen. After e2e_layout, with the window at wx, wy.
e2e_status_line_band()
{
    local cx cy cw ch
    read -r cx cy cw ch <<<"$controlsArea"
    echo "$((wx + cx)) $((wy + cy + ch / 2 - 12)) $cw 24"
}

# How many pixels of a region are about as light as the faceplate's lettering (c3c8cf): in the
# status line's band at the default size the picture itself has 8, its scale marks; the line's
# lettering some 40.
e2e_lettering_pixels()
{
    import -window root -crop "${3}x${4}+${1}+${2}" -depth 8 rgb:- 2>/dev/null | python3 -c 'import sys
data = sys.stdin.buffer.read()
print(sum(1 for i in range(0, len(data) - 2, 3) if min(data[i:i + 3]) >= 0x90))'
}
e2e_has_status_line() { [ "$(e2e_lettering_pixels "$@")" -ge 24 ]; }

# The panel on its Linux backend beside the emulated microphone (kestrola-testbed, under
# umockdev's preload), with these testbed options. logind is the one on E2E_SYSTEM_BUS when set,
# else a system bus that is not there. Sets E2E_APP_PID (the testbed's, which passes signals on),
# exports ALSA_CONFIG_PATH for amixer, and sets E2E_MIXERS, the folder of the mixers' state.
e2e_start_linux_panel()
{
    local testbed
    testbed="$(dirname "$KESTROLA_BIN")/tests/kestrola-testbed"
    [ -x "$testbed" ] || fail "no $testbed"
    HOME="$E2E_HOME" XDG_CONFIG_HOME= XDG_RUNTIME_DIR="$E2E_HOME/run" KESTROLA_BACKEND=linux \
        DBUS_SYSTEM_BUS_ADDRESS="${E2E_SYSTEM_BUS:-unix:path=$E2E_HOME/no-bus}" \
        umockdev-wrapper "$testbed" --folder-file "$E2E_HOME/testbed" "$@" -- "$KESTROLA_BIN" \
        >>"$E2E_HOME/stdout" 2>>"$E2E_HOME/stderr" &
    E2E_APP_PID=$!
    E2E_PIDS+=("$E2E_APP_PID")
    wait_for 20 test -s "$E2E_HOME/testbed" || fail "the testbed did not start"
    export ALSA_CONFIG_PATH="$(head -n 1 "$E2E_HOME/testbed")/asound.conf"
    E2E_MIXERS="$(dirname "$ALSA_CONFIG_PATH")"
}

# One channel's value of a control of the emulated card CARD as the plugin stores it.
e2e_mixer()
{
    local state="$E2E_MIXERS/state"
    [ "$1" -ne 0 ] && state="$state.$1"
    awk -F'[=,]' -v name="$2" -v channel="$3" '$1 == name { print $(channel + 2) }' "$state"
}
