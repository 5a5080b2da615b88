#!/usr/bin/env bash
# "--help" and "--version" print their text and exit 0 at once: without a display, and while a
# panel runs, which keeps its one window where it is. A mistyped option ("--stauts", "-h") is
# refused with status 2 and the pointer to --help, in the same places: it opens no window and
# reaches no running panel.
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

mistyped=(--stauts -h -V --bogus "--help --version")

# Runs each mistyped command line with e2e_run_again: each must exit 2 and say what it refused.
expect_refused()
{
    local line status
    for line in "${mistyped[@]}"; do
        : >"$E2E_HOME/stderr.second"
        status=0
        # shellcheck disable=SC2086 # each line is its words
        e2e_run_again $line || status=$?
        [ "$status" -eq 2 ] || fail "'kestrola $line' $1 exited with $status, not 2"
        grep -q '^kestrola: .*kestrola --help lists them\.$' "$E2E_HOME/stderr.second" \
            || fail "'kestrola $line' $1 said: $(cat "$E2E_HOME/stderr.second")"
    done
}

DISPLAY= expect_refused "without a display"

e2e_start_display
expect_refused "with no panel running"
[ -z "$(e2e_windows "Kestrola v")" ] || fail "a mistyped option opened the panel"

e2e_start_app
wid=$(e2e_wait_window "Kestrola v" 20) || exit 1
read -r x1 y1 w1 h1 < <(e2e_geometry "$wid")

for argument in --version --help; do
    e2e_run_again "$argument" || fail "'kestrola $argument' beside a running panel exited with $?"
done
grep -q "^Kestrola [0-9]" "$E2E_HOME/stdout.second" || fail "no version printed beside the running panel"
grep -q "^Usage: kestrola" "$E2E_HOME/stdout.second" || fail "no usage printed beside the running panel"
expect_refused "beside a running panel"
[ "$(e2e_windows "Kestrola v" | wc -l)" -eq 1 ] || fail "a second window opened"
kill -0 "$E2E_APP_PID" || fail "the running panel is gone"
read -r x2 y2 w2 h2 < <(e2e_geometry "$wid")
[ "$x2 $y2 $w2 $h2" = "$x1 $y1 $w1 $h1" ] || fail "the running window moved"
