#!/usr/bin/env bash
# Where PipeWire's client configuration is not installed (the package recommends the library
# alone), the library writes its warnings on standard error at each connection; a request from
# the command line on the Linux backend prints none of them, only its own lines. A user who sets
# PIPEWIRE_DEBUG gets the library's lines as asked.
source "$KESTROLA_E2E_LIB"
e2e_fresh_home

# A PipeWire socket that nobody answers on, so that the program tries to connect.
python3 -c '
import socket, sys, time
s = socket.socket(socket.AF_UNIX)
s.bind(sys.argv[1])
s.listen(8)
time.sleep(120)' "$E2E_HOME/run/pipewire-0" &
E2E_PIDS+=("$!")
wait_for 10 test -S "$E2E_HOME/run/pipewire-0" || fail "the stand-in socket was not made"

# Runs --status on the Linux backend, without a display; the library is told to look for a client
# configuration that is not there, as on a system without PipeWire's configuration files.
status_errors()
{
    env -u DISPLAY HOME="$E2E_HOME" XDG_CONFIG_HOME= XDG_RUNTIME_DIR="$E2E_HOME/run" KESTROLA_BACKEND=linux \
        PIPEWIRE_CONFIG_NAME=kestrola-not-installed.conf "$@" timeout 20 "$KESTROLA_BIN" --status \
        >/dev/null 2>"$E2E_HOME/err" || true
}

status_errors PIPEWIRE_DEBUG=2
grep -q "kestrola-not-installed.conf" "$E2E_HOME/err" \
    || fail "the library did not complain where it was asked to: $(cat "$E2E_HOME/err")"

status_errors
noise="$(grep -v '^kestrola: ' "$E2E_HOME/err" || true)"
[ -z "$noise" ] || fail "the sound server's library wrote on the terminal: $noise"
