#!/usr/bin/env bash
# A logout's SIGTERM, a SIGHUP and the display going away store the window's place as a close
# does: the next start opens where the window was. The process ends as such a signal or a lost
# display ends it, not by a crash.
source "$KESTROLA_E2E_LIB"

# Starts the panel on the current display, moves its window to x y and sets place to its geometry.
start_and_move()
{
    e2e_start_app
    local wid
    wid=$(e2e_wait_window "Kestrola v" 20) || exit 1
    xdotool windowmove --sync "$wid" "$1" "$2"
    wait_for 5 sh -c "xwininfo -id $wid | grep -q 'Absolute upper-left X:  $(( $1 / 10 ))[0-9]'" || fail "window did not move"
    place="$(e2e_geometry "$wid")"
}

# Waits for the panel to end and sets status to its exit status.
wait_for_exit_status()
{
    e2e_wait_exit "$E2E_APP_PID" 10
    status=0
    wait "$E2E_APP_PID" || status=$?
}

# Starts again and waits for the window at the geometry stored.
expect_window_at()
{
    e2e_start_app
    local wid
    wid=$(e2e_wait_window "Kestrola v" 20) || exit 1
    e2e_wait_geometry "$wid" "$1"
    kill "$E2E_APP_PID"
    e2e_wait_exit "$E2E_APP_PID" 10
}

first_display=${#E2E_PIDS[@]}
e2e_start_display

x=110
for signal in TERM HUP; do
    e2e_fresh_home
    start_and_move "$x" 160
    kill -s "$signal" "$E2E_APP_PID"
    wait_for_exit_status
    [ "$status" -eq $(( 128 + $(kill -l "$signal") )) ] || fail "after SIG$signal the panel ended with status $status"
    [ -n "$(e2e_stored_position)" ] || fail "nothing stored after SIG$signal"
    expect_window_at "$place"
    rm -rf "$E2E_HOME"
    x=$(( x + 130 ))
done

# The display goes away under the panel: its X server ends.
e2e_fresh_home
start_and_move 370 180
kill "${E2E_PIDS[$first_display]}"
wait_for_exit_status
[ "$status" -gt 0 ] && [ "$status" -lt 128 ] || fail "after losing its display the panel ended with status $status"
[ -n "$(e2e_stored_position)" ] || fail "nothing stored after the display was lost"
e2e_start_display
expect_window_at "$place"
