#!/usr/bin/env bash
# The menus from the keyboard: F10 opens the menu bar's first menu and the arrows move through
# the menus and their items, Alt with a menu's first letter opens that menu, F1 the Help menu;
# Ctrl+W and Ctrl+Q close the window as File ▸ Close does, storing its place.
source "$KESTROLA_E2E_LIB"
e2e_start_display
e2e_fresh_home

start_panel()
{
    e2e_start_app
    wid=$(e2e_wait_window "Kestrola v" 20) || exit 1
    e2e_wait_panel_ready
    xdotool windowactivate --sync "$wid"
    # Whatever the pointer rests on plays no part: it is away from the window.
    xdotool mousemove --sync 5 5
}

# Keys, one at a time, with a moment for the menu to open between them.
keys()
{
    local key
    for key in "$@"; do
        xdotool key --clearmodifiers "$key"
        sleep 0.3
    done
}
above() { xprop -id "$wid" _NET_WM_STATE | grep -q _NET_WM_STATE_ABOVE; }
not_above() { ! above; }
shown() { [ -n "$(e2e_windows "$1")" ]; }
gone() { [ -z "$(e2e_windows "$1")" ]; }

start_panel

# F10: File; its first item is Always on top.
keys F10 Down Return
wait_for 5 above || fail "F10, Down, Return did not choose File ▸ Always on top"
keys F10 Down Return
wait_for 5 not_above || fail "F10, Down, Return did not switch Always on top off"

# Alt+C: Config; its first item is Factory Defaults.
e2e_sim set in-volume 20 20 >/dev/null
e2e_wait_sim in_volume 'v == [20.0, 20.0]'
keys alt+c Down Return
e2e_wait_sim in_volume 'v == [0.0, 0.0]'

# F10 and Right twice: Help, whose first item is About.
keys F10 Right Right Down Return
wait_for 5 shown "About Kestrola" || fail "F10, Right, Right did not reach Help ▸ About"
keys Escape
wait_for 5 gone "About Kestrola" || fail "Escape did not close About"

# Alt+H and F1: Help; its second item is Troubleshooting.
xdotool windowactivate --sync "$wid"
keys alt+h Down Down Return
wait_for 5 shown "Kestrola Troubleshooting" || fail "Alt+H did not open Help"
keys Escape
wait_for 5 gone "Kestrola Troubleshooting" || fail "Escape did not close Troubleshooting"
xdotool windowactivate --sync "$wid"
keys F1 Down Return
wait_for 5 shown "About Kestrola" || fail "F1 did not open Help"
keys Escape
wait_for 5 gone "About Kestrola" || fail "Escape did not close About"

# Ctrl+W closes as File ▸ Close does: the window's place is stored.
xdotool windowactivate --sync "$wid"
keys ctrl+w
e2e_wait_exit "$E2E_APP_PID" 10
[ -n "$(e2e_stored_position)" ] || fail "Ctrl+W did not store the window's place"

rm -f "$E2E_SETTINGS"
start_panel
keys ctrl+q
e2e_wait_exit "$E2E_APP_PID" 10
[ -n "$(e2e_stored_position)" ] || fail "Ctrl+Q did not store the window's place"
