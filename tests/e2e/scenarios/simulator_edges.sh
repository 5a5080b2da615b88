#!/usr/bin/env bash
# The simulator's edges: an environment that names a backend or a number of simulated
# microphones the program cannot have is refused with status 2 and a line that says which,
# instead of a panel on what it fell back to; and a level the simulated microphone cannot hold,
# sent as a change made elsewhere, is refused by the simulator and changes nothing.
source "$KESTROLA_E2E_LIB"
e2e_start_display
e2e_fresh_home

# One row: NAME=VALUE for the environment, what stderr must say, then the command line.
expect_refused()
{
    local setting="$1" said="$2" status=0
    shift 2
    : >"$E2E_HOME/stderr.second"
    env HOME="$E2E_HOME" XDG_CONFIG_HOME= XDG_RUNTIME_DIR="$E2E_HOME/run" KESTROLA_BACKEND=sim \
        KESTROLA_SIM_SOCKET="$E2E_SIM_SOCKET" "$setting" timeout 20 "$KESTROLA_BIN" "$@" \
        >>"$E2E_HOME/stdout.second" 2>>"$E2E_HOME/stderr.second" || status=$?
    [ "$status" -eq 2 ] || fail "$setting kestrola $* exited with $status, not 2"
    grep -qF -- "$said" "$E2E_HOME/stderr.second" || fail "$setting kestrola $* said: $(cat "$E2E_HOME/stderr.second")"
}

for arguments in "" "--status"; do
    # shellcheck disable=SC2086 # none, or one word
    {
        expect_refused KESTROLA_BACKEND=simulator 'kestrola: unknown KESTROLA_BACKEND "simulator"' $arguments
        expect_refused KESTROLA_SIM_MICROPHONES=17 'kestrola: KESTROLA_SIM_MICROPHONES "17" is not a number from 1 to 16.' $arguments
        expect_refused KESTROLA_SIM_MICROPHONES=abc 'kestrola: KESTROLA_SIM_MICROPHONES "abc" is not a number from 1 to 16.' $arguments
    }
done
[ -z "$(e2e_windows "Kestrola v")" ] || fail "a refused environment opened the panel"

e2e_start_app
wid=$(e2e_wait_window "Kestrola v" 20) || exit 1
e2e_wait_panel_ready
e2e_sim set in-volume 20 25 >/dev/null || fail "an ordinary change was refused"
e2e_wait_sim in_volume 'v == [20.0, 25.0]'

for line in "in-volume 99 99" "in-volume 20 -1" "out-volume -6 -100" "out-volume 1 0"; do
    status=0
    # shellcheck disable=SC2086 # the command's words
    reply="$(e2e_sim set $line)" || status=$?
    [ "$status" -eq 1 ] || fail "kestrola-sim set $line exited with $status, not 1 ($reply)"
    grep -q "^error: ${line%% *} takes .* dB on each channel; nothing was changed$" <<<"$reply" \
        || fail "kestrola-sim set $line answered: $reply"
done
e2e_sim_check in_volume 'v == [20.0, 25.0]' || fail "a refused level changed the input: $(e2e_sim_field in_volume)"
e2e_sim_check out_volume 'v[1:] == [0.0, 0.0]' || fail "a refused level changed the output: $(e2e_sim_field out_volume)"
