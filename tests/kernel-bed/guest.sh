#!/bin/bash
# Runs inside the guest as root, after boot.sh: sets up udev, a seat with its active user, the
# microphone (a UAC1 gadget carried over USB/IP to the same kernel's virtual host controller,
# where snd-usb-audio binds it), then runs the checks of checks.sh and writes their lines to the
# results share. Its own failures to set up are FAIL lines too, so that the host reports them.
set -u
results=/kestrola-results
# shellcheck source=/dev/null
. "$results/bed.env"
# shellcheck source=tests/kernel-bed/lib.sh
. "$BED_DIR/lib.sh"

bed_setup || { echo "the bed could not be set up"; exit 1; }
# shellcheck source=tests/kernel-bed/checks.sh
. "$BED_DIR/checks.sh"
bed_run_checks
bed_teardown
exit 0
