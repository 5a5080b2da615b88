#!/bin/bash
# PID 1 of the guest, in the overlaid root: the file systems a booted system has, then guest.sh
# with the bed's deadline, its status left in the results, and the machine powered off whatever
# happened, so that QEMU ends as soon as the checks do.
export PATH=/usr/sbin:/usr/bin:/sbin:/bin
results=/kestrola-results
# shellcheck source=/dev/null
. "$results/bed.env"

mount -t proc proc /proc
mount -t sysfs sys /sys
mount -t devtmpfs dev /dev
# What udev or systemd would have linked: bash's process substitution goes through /dev/fd.
ln -sf /proc/self/fd /dev/fd
ln -sf /proc/self/fd/0 /dev/stdin
ln -sf /proc/self/fd/1 /dev/stdout
ln -sf /proc/self/fd/2 /dev/stderr
mkdir -p /dev/pts /dev/shm
mount -t devpts -o gid=5,mode=620,ptmxmode=666 devpts /dev/pts
mount -t tmpfs -o mode=1777 shm /dev/shm
mount -t tmpfs -o mode=755 run /run
# The host's /tmp shows through the overlay; the guest gets an empty one. A folder the bed needs
# that lives under the host's /tmp (a build folder, say) is put back at its own path.
mkdir -p /run/host-tmp
mount --bind /tmp /run/host-tmp
mount -t tmpfs -o mode=1777 tmp /tmp
for path in "$BED_DIR" "$BED_BUILD" "$BED_TOP"; do
    case "$path" in
        /tmp/*)
            mkdir -p "$path"
            mount --bind "/run/host-tmp/${path#/tmp/}" "$path"
            ;;
    esac
done
mount -t configfs configfs /sys/kernel/config 2>/dev/null || true
ip link set lo up 2>/dev/null || busybox ip link set lo up

status=0
timeout -k 10 "$BED_DEADLINE" bash "$BED_DIR/guest.sh" >"$results/guest.log" 2>&1 || status=$?
echo "$status" >"$results/finished"
sync
busybox poweroff -f
# poweroff returns only when it failed; PID 1 ending panics the kernel, which ends QEMU too.
exit 1
