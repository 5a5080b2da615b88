#!/usr/bin/env bash
# "--help" and "--version" print their text and exit 0 at once: without a display, and while a
# panel runs, which keeps its one window where it is.
source "$KESTROLA_E2E_LIB"
e2e_fresh_home

expect_information()
{
    local argument="$1" expected="$2" output
    output="$(env -u DISPLAY HOME="$E2E_HOME" XDG_RUNTIME_DIR="$E2E_HOME/run" timeout 10 "$KESTROLA_BIN" "$argument")" \
        || fail "'kestrola $argument' exited with $?"
    grep -q -- "$expected" <<<"$output" || fail "'kestrola $argument' printed: $output"
}

expect_information --version "^Kestrola [0-9][0-9.]*$"
expect_information --help "^Usage: kestrola"

e2e_start_display
e2e_start_app
wid=$(e2e_wait_window "Kestrola v" 20) || exit 1
read -r x1 y1 w1 h1 < <(e2e_geometry "$wid")

for argument in --version --help; do
    e2e_run_again "$argument" || fail "'kestrola $argument' beside a running panel exited with $?"
done
grep -q "^Kestrola [0-9]" "$E2E_HOME/stdout.second" || fail "no version printed beside the running panel"
grep -q "^Usage: kestrola" "$E2E_HOME/stdout.second" || fail "no usage printed beside the running panel"
[ "$(e2e_windows "Kestrola v" | wc -l)" -eq 1 ] || fail "a second window opened"
kill -0 "$E2E_APP_PID" || fail "the running panel is gone"
read -r x2 y2 w2 h2 < <(e2e_geometry "$wid")
[ "$x2 $y2 $w2 $h2" = "$x1 $y1 $w1 $h1" ] || fail "the running window moved"
