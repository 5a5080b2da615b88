#!/usr/bin/env bash
# The menus used with the pointer and the keyboard: Always on top, Factory Defaults, a sample
# rate, About, Troubleshooting, the audio settings line, and Close.
source "$KESTROLA_E2E_LIB"
e2e_start_display
e2e_fresh_home
# A stand-in for the desktop's sound settings, first on the path: the real one, where installed,
# would open its window over the panel and take the keyboard.
mkdir -p "$E2E_HOME/bin"
printf '#!/bin/sh\ntouch "%s/sound-settings-started"\n' "$E2E_HOME" >"$E2E_HOME/bin/pavucontrol"
chmod +x "$E2E_HOME/bin/pavucontrol"
PATH="$E2E_HOME/bin:$PATH" e2e_start_app
wid=$(e2e_wait_window "Kestrola v" 20) || exit 1
e2e_wait_panel_ready
read -r wx wy ww wh < <(e2e_geometry "$wid")

# Opens a menu of the in-window menu bar by clicking its name, as a person does: the pointer
# comes to the name from elsewhere (the menu bar reacts to a press only after the pointer entered).
# The menu is a window of the panel's own; it is open once there is one more of them shown. On a
# busy machine the first click can come before the menu bar took the pointer's entry: it is
# clicked once more then.
panel_windows() { xdotool search --onlyvisible --pid "$E2E_APP_PID" 2>/dev/null | wc -l; }
more_windows_than() { [ "$(panel_windows)" -gt "$1" ]; }
open_menu()
{
    local before
    before="$(panel_windows)"
    xdotool mousemove --sync $((wx + 200)) $((wy + 200))
    sleep 0.3
    xdotool windowactivate --sync "$wid"
    e2e_click $((wx + $1)) $((wy + 12))
    if ! wait_for 5 more_windows_than "$before"; then
        e2e_click $((wx + $1)) $((wy + 12))
        wait_for 5 more_windows_than "$before" || fail "the menu at $1 did not open"
    fi
}

# Opens a menu and picks its n-th item with the keyboard.
choose()
{
    local menuX="$1" presses="$2"
    open_menu "$menuX"
    local i
    for i in $(seq "$presses"); do xdotool key Down; done
    xdotool key Return
}
file=18; config=65; help=118

# Always on top, on and off again a few times: the same window, which stays where it is.
above() { xprop -id "$wid" _NET_WM_STATE | grep -q _NET_WM_STATE_ABOVE; }
not_above() { ! above; }
for round in 1 2 3; do
    choose $file 1
    wait_for 5 above || fail "Always on top did not reach the window manager (round $round)"
    choose $file 1
    wait_for 5 not_above || fail "Always on top did not switch off (round $round)"
done
[ "$(e2e_windows "Kestrola v")" = "$wid" ] || fail "Always on top made the window anew"

# A dialog opened from a panel kept on top comes above it, not under it.
stacked_above_panel()
{
    local order=() id
    for id in $(xprop -root _NET_CLIENT_LIST_STACKING | sed 's/.*#//; s/,/ /g'); do order+=($((id))); done
    local at panel=-1 dialog=-1
    for at in "${!order[@]}"; do
        [ "${order[at]}" -eq "$1" ] && panel=$at
        [ "${order[at]}" -eq "$2" ] && dialog=$at
    done
    [ "$panel" -ge 0 ] && [ "$dialog" -gt "$panel" ]
}
choose $file 1
wait_for 5 above || fail "Always on top did not reach the window manager"
choose $help 2
trouble=$(e2e_wait_window "Kestrola Troubleshooting" 10) || exit 1
wait_for 5 stacked_above_panel "$wid" "$trouble" || fail "Troubleshooting opened under the panel kept on top"
xdotool key Escape
wait_for 5 sh -c "! xdotool search --onlyvisible --name '^Kestrola Troubleshooting' | grep -q ." || fail "Escape did not close Troubleshooting"
choose $file 1
wait_for 5 not_above || fail "Always on top did not switch off"
[ "$(e2e_geometry "$wid")" = "$wx $wy $ww $wh" ] \
    || fail "Always on top moved the window from $wx $wy $ww $wh to $(e2e_geometry "$wid")"

e2e_sim set in-volume 20 20 >/dev/null
e2e_sim set out-mute 1 >/dev/null
choose $config 1
e2e_wait_sim in_volume 'v == [0.0, 0.0]'
e2e_wait_sim out_mute 'v == 0'

# Sample rate: Config > Sample rate > 44100  Hz.
open_menu $config
xdotool key Down Down Right; sleep 0.5
e2e_click $((wx + 275)) $((wy + 68))   # "44100  Hz" in the submenu
e2e_wait_sim rate_in 'v == 44100'
e2e_wait_sim rate_out 'v == 44100'

choose $file 2
wait_for 5 grep -q "^Call Audio MIDI Setup: OK$" "$E2E_HOME/stderr" || fail "no audio-settings line on stderr"
wait_for 5 test -e "$E2E_HOME/sound-settings-started" || fail "the sound settings were not started"

# Whether a dialog is marked as the panel's window's.
owned_by_panel() { xprop -id "$1" WM_TRANSIENT_FOR | grep -qi "# $(printf '0x%x' "$wid")\$"; }

# About: opens 50 pixels below the panel's corner, as the panel's dialog; Escape closes it.
choose $help 1
about=$(e2e_wait_window "About Kestrola" 10) || exit 1
owned_by_panel "$about" || fail "About is not marked as the panel's: $(xprop -id "$about" WM_TRANSIENT_FOR)"
read -r ax ay aw ah < <(e2e_geometry "$about")
[ "$ax" -ge $((wx - 2)) ] && [ "$ax" -le $((wx + 2)) ] || fail "About at x $ax, panel at $wx"
e2e_screenshot "$E2E_ARTIFACTS/menus-about.png"
xdotool key Escape
wait_for 5 sh -c "! xdotool search --onlyvisible --name '^About Kestrola' | grep -q ." || fail "Escape did not close About"

# Troubleshooting: a window of its own, the panel's, beside the panel with their tops level and
# covering none of it; Copy says that it copied, for a moment; Escape closes it.
choose $help 2
trouble=$(e2e_wait_window "Kestrola Troubleshooting" 10) || exit 1
owned_by_panel "$trouble" || fail "Troubleshooting is not marked as the panel's: $(xprop -id "$trouble" WM_TRANSIENT_FOR)"
# The window manager frames and places a new window a moment after it is mapped. Where it frames
# the dialog only after placing it (a slow start, as under the sanitizers), the dialog's content
# can stand as high as the panel's frame, a title bar above the panel's content: level with the
# panel means within that.
titleBar="$(xprop -id "$wid" _NET_FRAME_EXTENTS | sed -n 's/.*= *[0-9]*, *[0-9]*, *\([0-9]*\),.*/\1/p')"
titleBar="${titleBar:-0}"
level_with_panel() { [ "$ty" -ge $((wy - titleBar - 2)) ] && [ "$ty" -le $((wy + 2)) ]; }
beside_panel()
{
    read -r tx ty tw th < <(e2e_geometry "$trouble")
    { [ $((tx + tw)) -le "$wx" ] || [ "$tx" -ge $((wx + ww)) ]; } && level_with_panel
}
wait_for 5 beside_panel || true
read -r tx ty tw th < <(e2e_geometry "$trouble")
[ $((tx + tw)) -le "$wx" ] || [ "$tx" -ge $((wx + ww)) ] \
    || fail "Troubleshooting ($tx $ty $tw $th) covers the panel ($wx $wy $ww $wh)"
level_with_panel || fail "Troubleshooting's top at $ty, the panel's at $wy (its title bar $titleBar)"
e2e_screenshot "$E2E_ARTIFACTS/menus-troubleshooting.png"
copyButton="$((tx + tw - 100)) $((ty + th - 36)) 90 26"
# The first click gives the button the keyboard focus, which it is drawn with from then on: the
# button as it rests is taken once that click's sign has gone, the pointer away from it.
click_copy() { e2e_click $((tx + tw - 55)) $((ty + th - 23)); xdotool mousemove --sync $((tx + 20)) $((ty + 20)); }
# shellcheck disable=SC2086 # x y w h
unclicked=$(e2e_region_sum $copyButton)
click_copy
# shellcheck disable=SC2086
wait_for 2 e2e_region_is_not $copyButton "$unclicked" || fail "Copy gave no sign that it copied"
# shellcheck disable=SC2086
wait_for 2 e2e_region_still_now $copyButton || fail "the Copy button did not settle after a click"
# shellcheck disable=SC2086
signed=$(e2e_region_sum $copyButton)
# shellcheck disable=SC2086
wait_for 10 e2e_region_is_not $copyButton "$signed" || fail "Copy's first sign did not go"
# shellcheck disable=SC2086
resting=$(e2e_region_sum $copyButton)
click_copy
# shellcheck disable=SC2086
wait_for 2 e2e_region_is_not $copyButton "$resting" || fail "Copy gave no sign that it copied"
# shellcheck disable=SC2086
wait_for 10 e2e_region_is $copyButton "$resting" || fail "Copy's sign did not go"
xdotool windowactivate --sync "$trouble"
xdotool key Escape
wait_for 5 sh -c "! xdotool search --onlyvisible --name '^Kestrola Troubleshooting' | grep -q ." || fail "Escape did not close Troubleshooting"

choose $file 3
e2e_wait_exit "$E2E_APP_PID" 10
[ -n "$(e2e_stored_position)" ] || fail "Close did not store the window's place"
