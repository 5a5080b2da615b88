#!/usr/bin/env bash
# The level meters on the simulated microphone: a signal lights the input meters and silence
# lets them fall back, a full-scale signal lights the clip mark; the meters' stream is open only
# while the window is on screen with the microphone attached (minimised, or unplugged, closes it).
source "$KESTROLA_E2E_LIB"
e2e_start_display
e2e_fresh_home
e2e_start_app
wid=$(e2e_wait_window "Kestrola v" 20) || exit 1
e2e_wait_panel_ready
e2e_wait_sim meter_open 'v is True'
read -r wx wy ww wh < <(e2e_geometry "$wid")
e2e_layout
[ "$ww" -eq "$defaultWidth" ] || fail "expected the default size, got ${ww}x${wh}"
top=$((wy + menuBarHeight))   # the picture starts under the menu bar

# The 540 x 580 picture drawn at the default size. The left input track's centre is at x 105; a
# level of L dBFS reaches row 433 - (L + 60) / 60 * 289; the left clip mark is centred at (113, 119).
at() { python3 -c "print(int($1 * $defaultWidth / 540) + $wx, int($2 * $defaultHeight / 580) + $top)"; }
rowFor() { python3 -c "print(433 - ($1 + 60) / 60 * 289)"; }
# The brightest of a pixel's three channels.
brightness() { import -window root -crop "1x1+$1+$2" -depth 8 txt:- 2>/dev/null | tail -n 1 | python3 -c 'import re, sys
print(max(int(v) for v in re.search(r"\((\d+),(\d+),(\d+)", sys.stdin.read()).groups()))'; }
lit() { [ "$(brightness "$1" "$2")" -gt 90 ]; }
dark() { [ "$(brightness "$1" "$2")" -lt 60 ]; }

read -r belowX belowY < <(at 105 "$(rowFor -12)")
read -r aboveX aboveY < <(at 105 "$(rowFor -2)")
read -r clipX clipY < <(at 113 119)

e2e_sim set signal in -6 -6 >/dev/null
e2e_sim set signal out -120 -120 >/dev/null
wait_for 5 lit "$belowX" "$belowY" || fail "a -6 dBFS signal does not light the input meter at -12 dBFS"
wait_for 5 dark "$aboveX" "$aboveY" || fail "a -6 dBFS signal lights the input meter above -2 dBFS"
dark "$clipX" "$clipY" || fail "the clip mark is lit without clipping"

e2e_sim set signal in -120 -120 >/dev/null
wait_for 8 dark "$belowX" "$belowY" || fail "the input meter did not fall back in silence"

e2e_sim set signal in 0 0 >/dev/null
wait_for 5 lit "$clipX" "$clipY" || fail "a full-scale signal does not light the clip mark"
e2e_screenshot "$E2E_ARTIFACTS/level_meters-clipped.png"
e2e_sim set signal in -20 -20 >/dev/null
e2e_click "$clipX" "$clipY"
wait_for 5 dark "$clipX" "$clipY" || fail "clicking the clip mark did not put it out"

# Minimised: no stream. Restored: the stream again.
xdotool windowminimize "$wid"
e2e_wait_sim meter_open 'v is False'
xdotool windowactivate "$wid" >/dev/null 2>&1 || xdotool windowmap "$wid"
e2e_wait_sim meter_open 'v is True'

# Unplugged: no stream. Plugged in again: the stream again.
e2e_sim unplug >/dev/null
e2e_wait_sim meter_open 'v is False'
e2e_sim plug >/dev/null
e2e_wait_sim meter_open 'v is True'
