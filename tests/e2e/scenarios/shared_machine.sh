#!/usr/bin/env bash
# What another user of the machine can prepare does not reach the panel or its user: a runtime
# folder of theirs (as `su` leaves XDG_RUNTIME_DIR) with a link, a listener and a lock in it; no
# usable runtime folder at all; a FIFO among the font links; a settings file that can be neither
# read nor moved aside. In each the panel opens one window, within a deadline, and touches
# nothing outside its own folders.
source "$KESTROLA_E2E_LIB"

# Users with no account: the kernel needs only their numbers. A number of this run's own, so
# that runs side by side on one machine do not share the abstract instance names.
victim=$((62000 + RANDOM % 3000))
attacker=$((victim + 3000))
as_user() { local uid="$1"; shift; setpriv --reuid="$uid" --regid="$uid" --clear-groups "$@"; }
two_users=1
if [ "$(id -u)" -ne 0 ] || ! command -v setpriv >/dev/null; then
    two_users=0
    echo "SKIPPED: the cases with a second user need root and setpriv to act as another user"
fi

# Listens on a socket path or, with @, an abstract name, as the user given; writes the number of
# bytes each client sent to a file, and says "ok" as the panel would. One process of its own,
# with no output, started without a shell function between (which would leave a subshell's number
# in E2E_PIDS), so that stopping it stops all of it.
listener_program='
import socket, sys
name, log = sys.argv[1], sys.argv[2]
server = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
server.bind("\0" + name[1:] if name.startswith("@") else name)
server.listen(8)
while True:
    client, _ = server.accept()
    client.settimeout(1.0)
    got = 0
    try:
        while True:
            data = client.recv(4096)
            if not data:
                break
            got += len(data)
    except socket.timeout:
        pass
    with open(log, "a") as f:
        f.write("%d\n" % got)
    try:
        client.sendall(b"ok\n")
    except OSError:
        pass
    client.close()
'
stranger_listener()
{
    setpriv --reuid="$1" --regid="$1" --clear-groups /usr/bin/python3 -u -c "$listener_program" "$2" "$3" >/dev/null 2>&1 &
    E2E_PIDS+=("$!")
}

# Holds a lock file as the user given, as flock(1) would, in one process.
stranger_lock()
{
    setpriv --reuid="$1" --regid="$1" --clear-groups /usr/bin/python3 -c 'import fcntl, sys, time
f = open(sys.argv[1], "a")
fcntl.flock(f, fcntl.LOCK_EX)
time.sleep(600)' "$2" >/dev/null 2>&1 &
    E2E_PIDS+=("$!")
}

# Everything below a folder, with type, owner and mode, to compare before and after.
listing() { find "$1" -printf '%P %y %U %m %l\n' | sort; }

one_window() { [ "$(e2e_windows "Kestrola v" | wc -l)" -eq 1 ]; }

stop_app()
{
    kill "$E2E_APP_PID" 2>/dev/null || true
    e2e_wait_exit "$E2E_APP_PID" 10
}

e2e_start_display
e2e_fresh_home
# The other users must reach their own folders below the home.
chmod 711 "$E2E_HOME"

if [ "$two_users" -eq 1 ]; then
    # 1-3: the runtime folder is another user's. They link the font folder to one of root's,
    # listen where the instance socket goes and hold the instance lock.
    theirs="$E2E_HOME/theirs"
    mkdir -p "$theirs" "$E2E_HOME/victim/nested" "$E2E_HOME/tmp"
    chown "$attacker:$attacker" "$theirs"
    chmod 700 "$theirs"
    echo secret >"$E2E_HOME/victim/.hidden"
    echo kept >"$E2E_HOME/victim/nested/file.ttf"
    chmod 755 "$E2E_HOME/victim"
    before="$(listing "$E2E_HOME/victim")"
    as_user "$attacker" ln -s "$E2E_HOME/victim" "$theirs/kestrola-fonts"
    heard="$E2E_HOME/heard"
    : >"$heard"
    chmod 666 "$heard"
    stranger_listener "$attacker" "$theirs/kestrola-instance.socket" "$heard"
    stranger_lock "$attacker" "$theirs/kestrola-instance.lock"
    wait_for 10 test -S "$theirs/kestrola-instance.socket" || fail "the other user's listener did not start"
    wait_for 10 test -f "$theirs/kestrola-instance.lock" || fail "the other user's lock was not taken"

    E2E_RUNTIME="$theirs" E2E_TMPDIR="$E2E_HOME/tmp" e2e_start_app first "argument"
    wid=$(e2e_wait_window "Kestrola v" 20) || exit 1
    E2E_RUNTIME="$theirs" E2E_TMPDIR="$E2E_HOME/tmp" e2e_run_again second "argument" \
        || fail "a second start beside the other user's folder exited with $?"
    one_window || fail "more than one window beside the other user's folder"
    [ "$(listing "$E2E_HOME/victim")" = "$before" ] || fail "files behind the other user's link changed"
    [ -z "$(find "$theirs" -user 0)" ] || fail "the panel made files in the other user's folder: $(find "$theirs" -user 0)"
    [ -z "$(tr -d '0\n' <"$heard")" ] || fail "a command line reached the other user's listener ($(cat "$heard"))"
    grep -q "already runs" "$E2E_HOME/stderr" "$E2E_HOME/stderr.second" && fail "the other user's lock was taken for the panel's"
    stop_app

    # 4: no usable runtime folder (none set, and the program's own folder in TMPDIR made first by
    # the attacker, who also listens on the victim's abstract instance name). The victim starts
    # three times: one window, and no command line leaves the victim.
    top="$E2E_HOME"
    tmp2="$top/tmp2"
    mkdir -p "$tmp2" "$top/victim-home"
    chmod 1777 "$tmp2"
    chown "$victim:$victim" "$top/victim-home"
    as_user "$attacker" mkdir -m 700 "$tmp2/kestrola-$victim"
    : >"$heard"
    stranger_listener "$attacker" "@kestrola-instance-$victim" "$heard"
    wait_for 10 grep -q "@kestrola-instance-$victim\$" /proc/net/unix || fail "the attacker's abstract listener did not start"

    # The victim's own home, where the panel can keep its settings and the simulator its socket.
    E2E_HOME="$top/victim-home"
    E2E_SIM_SOCKET="$E2E_HOME/sim.socket"
    as_victim="setpriv --reuid=$victim --regid=$victim --clear-groups"
    E2E_AS="$as_victim" E2E_RUNTIME= E2E_TMPDIR="$tmp2" e2e_start_app
    wid=$(e2e_wait_window "Kestrola v" 20) || exit 1
    for start in second third; do
        E2E_AS="$as_victim" E2E_RUNTIME= E2E_TMPDIR="$tmp2" e2e_run_again "$start" \
            || fail "the $start start without a runtime folder exited with $?"
        one_window || fail "a second window at the $start start without a runtime folder"
    done
    [ -z "$(tr -d '0\n' <"$heard")" ] || fail "a command line reached the attacker's abstract listener ($(cat "$heard"))"
    [ -z "$(find "$tmp2/kestrola-$victim" -mindepth 1)" ] || fail "the panel used the folder the attacker made"
    stop_app
    E2E_HOME="$top"
    E2E_SIM_SOCKET="$E2E_HOME/sim.socket"
fi

# 5: a FIFO named as a font and a fresh stamp in the panel's own font-link folder: the window
# still comes, and the FIFO is left as it is.
mkdir -p "$E2E_HOME/run/kestrola-fonts"
mkfifo "$E2E_HOME/run/kestrola-fonts/x.ttf"
touch "$E2E_HOME/run/kestrola-fonts/.linked"
e2e_start_app
e2e_wait_window "Kestrola v" 20 >/dev/null || exit 1
[ -p "$E2E_HOME/run/kestrola-fonts/x.ttf" ] || fail "the FIFO among the font links was changed"
stop_app
rm -rf "$E2E_HOME/run/kestrola-fonts"

# fontconfig's configuration is a FIFO: listing the fonts hangs for ever, and the start goes on
# without it within its deadline.
mkfifo "$E2E_HOME/fonts.conf"
FONTCONFIG_FILE="$E2E_HOME/fonts.conf" e2e_start_app
e2e_wait_window "Kestrola v" 20 >/dev/null || exit 1
grep -q "could not be listed in time" "$E2E_HOME/stderr" || fail "the start did not say it went on without the font list"
stop_app
rm -rf "$E2E_HOME/run/kestrola-fonts"

# 6: the settings file is a FIFO and cannot be moved aside (the aside name is a folder): the
# panel starts with the defaults, says so, and never writes over the file, even after a move.
settings_folder="$(dirname "$E2E_SETTINGS")"
rm -f "$E2E_SETTINGS"
mkdir -p "$settings_folder/Kestrola.unusable/kept"
mkfifo "$E2E_SETTINGS"
e2e_start_app
wid=$(e2e_wait_window "Kestrola v" 20) || exit 1
grep -q "cannot be moved aside" "$E2E_HOME/stderr" || fail "the start did not say the settings file cannot be used"
xdotool windowmove --sync "$wid" 120 140
e2e_close_window "$wid"
e2e_wait_exit "$E2E_APP_PID" 10
[ -p "$E2E_SETTINGS" ] || fail "the settings file that could not be moved aside was overwritten"
[ -d "$settings_folder/Kestrola.unusable/kept" ] || fail "the folder in the aside name was changed"
