#!/usr/bin/env bash
# The panel against the real Linux usb-audio driver: Debian 12's own kernel boots under QEMU on
# this machine's root file system (read-only over virtio-9p, a tmpfs overlay on top), makes a USB
# Audio Class 1 gadget with the microphone's identity, hands it to the USB/IP virtual host
# controller on the same kernel, where snd-usb-audio binds it as it would bind the microphone,
# and runs the checks of guest.sh on it. Prints their PASS/FAIL lines and a summary, and exits
# non-zero when a check failed, the guest did not finish in time, or this machine cannot run it.
#
#   tests/kernel-bed/run.sh [BUILD_DIR]     (default: the build/ folder beside this tree)
#
# KESTROLA_KERNEL_BED_CACHE  where the kernel package and its extracted parts are kept between runs
# KESTROLA_KERNEL_BED_OUT    where the results are left (default: BUILD_DIR/kernel-bed)
# KESTROLA_KERNEL_BED_ACCEL  kvm or tcg, instead of the one found
# KESTROLA_KERNEL_BED_ONLY   some of the groups of checks (card alone panel), for a shorter run
set -uo pipefail

bed="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
top="$(cd "$bed/../.." && pwd)"
build="$(realpath -m "${1:-${KESTROLA_BUILD_DIR:-$top/build}}")"
out="$(realpath -m "${KESTROLA_KERNEL_BED_OUT:-$build/kernel-bed}")"
if [ "$(id -u)" -eq 0 ]; then
    cache="${KESTROLA_KERNEL_BED_CACHE:-/var/cache/kestrola-kernel-bed}"
else
    cache="${KESTROLA_KERNEL_BED_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/kestrola-kernel-bed}"
fi
# The guest's own deadline is shorter than the host's, so that a guest that overruns still
# powers off and leaves its results; the host's covers a guest that hangs before that.
guestDeadline="${KESTROLA_KERNEL_BED_GUEST_SECONDS:-600}"
hostDeadline=$((guestDeadline + 120))

cannot()
{
    echo "FAIL kernel_bed: the kernel bed cannot run here: $*"
    echo "0 passed, 1 failed"
    exit 1
}

work=""
qemuPid=""
cleanup()
{
    if [ -n "$qemuPid" ] && kill -0 "$qemuPid" 2>/dev/null; then
        kill "$qemuPid" 2>/dev/null
        for _ in $(seq 50); do kill -0 "$qemuPid" 2>/dev/null || break; sleep 0.1; done
        kill -9 "$qemuPid" 2>/dev/null
        wait "$qemuPid" 2>/dev/null
    fi
    [ -n "$work" ] && rm -rf "$work"
    return 0
}
trap cleanup EXIT
trap 'exit 130' INT TERM HUP

[ -x "$build/kestrola" ] || cannot "no panel binary at $build/kestrola (build it first)"
for tool in qemu-system-x86_64 busybox cpio gzip depmod modprobe dpkg-deb apt-get flock usbip usbipd \
    /lib/systemd/systemd-udevd getfacl Xvfb openbox xdotool import xclip amixer setpriv; do
    command -v "$tool" >/dev/null || cannot "$tool is missing (scripts/packages.sh lists the bed's packages)"
done
# The initramfs has no C library: its busybox must be the static one.
busyboxPath="$(command -v busybox)"
ldd "$busyboxPath" >/dev/null 2>&1 && cannot "$busyboxPath is linked dynamically (install busybox-static)"

# --- The kernel: Debian 12's current package, fetched once per version and kept in the cache ---

# The modules the bed loads, with what modules.dep says they need: the root and results shares
# and the overlay first (early, from the initramfs), then the gadget, USB/IP and the sound driver.
earlyModules=(virtio_pci 9pnet_virtio 9p overlay)
lateModules=(configfs libcomposite usb_f_uac1 usbip-core usbip-vudc vhci-hcd snd-usb-audio)

mkdir -p "$cache" || cannot "cannot make the cache folder $cache"
exec 9>"$cache/lock"
flock -w 600 9 || cannot "another run held the cache $cache for ten minutes"

package="$(apt-cache depends linux-image-amd64 2>/dev/null | awk '$1 == "Depends:" && $2 ~ /^linux-image-[0-9]/ { print $2; exit }')"
if [ -z "$package" ]; then
    # Without package lists, a kernel fetched before still does.
    package="$(find "$cache" -maxdepth 2 -name ready -printf '%h\n' 2>/dev/null | xargs -r -n1 basename | sort -V | tail -n 1)"
    [ -n "$package" ] || cannot "apt-cache does not resolve linux-image-amd64 and the cache $cache holds no kernel"
    echo "# apt-cache does not resolve linux-image-amd64; using the cached $package"
fi
release="${package#linux-image-}"
kernel="$cache/$package"
if [ ! -f "$kernel/ready" ]; then
    echo "# fetching $package into $cache"
    rm -rf "$kernel" "$cache/download"
    mkdir -p "$cache/download"
    fetch() { (cd "$cache/download" && timeout 600 apt-get download -q "$package" 2>&1 | grep -v '^W: Download is performed unsandboxed'); }
    if ! fetch || ! ls "$cache/download"/*.deb >/dev/null 2>&1; then
        # The lists may name a version the archive has since replaced.
        if [ "$(id -u)" -eq 0 ]; then
            timeout 600 apt-get update -qq >/dev/null 2>&1
            fetch
        fi
    fi
    deb="$(ls "$cache/download"/*.deb 2>/dev/null | head -n 1)"
    [ -n "$deb" ] || cannot "apt-get download $package failed"
    unpacked="$cache/download/unpacked"
    dpkg-deb -x "$deb" "$unpacked" || cannot "$deb does not unpack"
    [ -f "$unpacked/boot/vmlinuz-$release" ] || cannot "$deb holds no boot/vmlinuz-$release"
    mkdir -p "$kernel/lib/modules/$release"
    cp "$unpacked/boot/vmlinuz-$release" "$kernel/vmlinuz"
    cp "$unpacked/lib/modules/$release"/modules.{order,builtin,builtin.modinfo} "$kernel/lib/modules/$release/"
    depmod -b "$unpacked" "$release" || cannot "depmod failed on $deb"
    # Only the modules the bed loads and what they need: the initramfs stays a few megabytes.
    for module in "${earlyModules[@]}" "${lateModules[@]}"; do
        modprobe -d "$unpacked" -S "$release" --show-depends "$module" | awk '$1 == "insmod" { print $2 }' \
            >>"$cache/download/files" || cannot "modules.dep of $release does not resolve $module"
    done
    sort -u "$cache/download/files" | while read -r file; do
        relative="${file#"$unpacked"/}"
        mkdir -p "$kernel/$(dirname "$relative")"
        cp "$file" "$kernel/$relative"
    done
    depmod -b "$kernel" "$release" || cannot "depmod failed on the modules taken from $deb"
    # The early ones in the order they load: the initramfs's busybox insmods them one by one.
    for module in "${earlyModules[@]}"; do
        modprobe -d "$kernel" -S "$release" --show-depends "$module" | awk '$1 == "insmod" { print $2 }'
    done | awk '!seen[$0]++' | sed "s|^$kernel/||" >"$kernel/early-modules"
    rm -rf "$cache/download"
    # Other versions of the kernel are of no more use.
    find "$cache" -mindepth 1 -maxdepth 1 -type d -name 'linux-image-*' ! -name "$package" -exec rm -rf {} +
    touch "$kernel/ready"
fi
flock -u 9
exec 9>&-

# --- QEMU: KVM where this user may open it, else the emulator ---
# A /dev/kvm that opens is not always one that runs a guest (nested under another hypervisor it
# may hang before the kernel's first line): the kernel boots alone under KVM first, to its panic
# for want of a root, which with panic=-1 and -no-reboot ends QEMU within a second or two.
kvm_runs()
{
    (exec 3<>/dev/kvm) 2>/dev/null || return 1
    local probe="$work/kvm-probe.log" pid
    qemu-system-x86_64 -accel kvm -cpu host -m 256 -nodefaults -no-user-config -display none -monitor none \
        -no-reboot -kernel "$kernel/vmlinuz" -append "console=ttyS0 panic=-1" -serial "file:$probe" \
        >/dev/null 2>&1 &
    pid=$!
    qemuPid=$pid
    local deadline=$((SECONDS + 10))
    while kill -0 "$pid" 2>/dev/null && [ "$SECONDS" -lt "$deadline" ]; do sleep 0.2; done
    if kill -0 "$pid" 2>/dev/null; then
        kill -9 "$pid" 2>/dev/null
        wait "$pid" 2>/dev/null
        qemuPid=""
        return 1
    fi
    wait "$pid" 2>/dev/null
    qemuPid=""
    grep -q "Kernel panic" "$probe"
}
work="$(mktemp -d "${TMPDIR:-/tmp}/kestrola-kernel-bed.XXXXXX")"
accel="${KESTROLA_KERNEL_BED_ACCEL:-}"
if [ -z "$accel" ]; then
    accel=tcg
    if kvm_runs; then
        accel=kvm
    elif [ -e /dev/kvm ]; then
        echo "# /dev/kvm is there but a guest does not run on it: emulating the processor instead"
    fi
fi
cpu=max
[ "$accel" = kvm ] && cpu=host

# --- The initramfs: busybox, the early modules, and init.sh ---
root="$work/initramfs"
mkdir -p "$root/bin" "$root/lib/modules"
cp "$busyboxPath" "$root/bin/busybox"
cp -a "$kernel/lib/modules/$release" "$root/lib/modules/"
cp "$kernel/early-modules" "$root/early-modules"
cp "$bed/init.sh" "$root/init"
chmod 755 "$root/init"
(cd "$root" && find . | cpio -o -H newc --quiet | gzip -1) >"$work/initramfs.gz" || cannot "the initramfs could not be made"

# --- The results share and what the guest is told ---
rm -rf "$out"
mkdir -p "$out"
results="$out/results"
mkdir -p "$results"
seatUid=61000
while getent passwd "$seatUid" >/dev/null || getent group "$seatUid" >/dev/null; do seatUid=$((seatUid + 1)); done
seatName=kbseat
while getent passwd "$seatName" >/dev/null; do seatName="${seatName}x"; done
{
    printf 'BED_DIR=%q\n' "$bed"
    printf 'BED_BUILD=%q\n' "$build"
    printf 'BED_TOP=%q\n' "$top"
    printf 'BED_RELEASE=%q\n' "$release"
    printf 'BED_SEAT_UID=%q\n' "$seatUid"
    printf 'BED_SEAT_NAME=%q\n' "$seatName"
    printf 'BED_DEADLINE=%q\n' "$guestDeadline"
    printf 'BED_ACCEL=%q\n' "$accel"
    printf 'BED_ONLY=%q\n' "${KESTROLA_KERNEL_BED_ONLY:-}"
    # A sanitizer build's options go to the panel in the guest; reports it would write on this
    # machine are written to the results share, and brought back below.
    for variable in ASAN_OPTIONS UBSAN_OPTIONS LSAN_OPTIONS; do
        value="${!variable:-}"
        [ -n "$value" ] || continue
        hostLog="$(echo "$value" | tr ':' '\n' | sed -n 's/^log_path=//p' | tail -n 1)"
        if [ -n "$hostLog" ]; then
            value="$(echo "$value" | sed "s|log_path=[^:]*|log_path=/kestrola-results/sanitizer/$(basename "$hostLog")|")"
            printf '%s\n' "$hostLog" >>"$work/sanitizer-logs"
        fi
        printf 'BED_%s=%q\n' "$variable" "$value"
    done
} >"$results/bed.env"
mkdir -p "$results/sanitizer"

log="$out/console.log"
echo "# $package on QEMU ($accel), results in $out"
started=$SECONDS
qemu-system-x86_64 -accel "$accel" -cpu "$cpu" -m 2048 -smp 2 \
    -nodefaults -no-user-config -display none -monitor none -no-reboot \
    -kernel "$kernel/vmlinuz" -initrd "$work/initramfs.gz" \
    -append "console=ttyS0 panic=-1 loglevel=4 rdinit=/init" \
    -chardev "file,id=console,path=$log" -serial chardev:console \
    -virtfs "local,path=/,mount_tag=hostroot,security_model=none,readonly=on,multidevs=remap" \
    -virtfs "local,path=$results,mount_tag=results,security_model=none,multidevs=remap" \
    >"$out/qemu.log" 2>&1 &
qemuPid=$!

deadline=$((SECONDS + hostDeadline))
while kill -0 "$qemuPid" 2>/dev/null && [ "$SECONDS" -lt "$deadline" ]; do sleep 0.5; done
timedOut=0
if kill -0 "$qemuPid" 2>/dev/null; then
    timedOut=1
    cleanup
fi
wait "$qemuPid" 2>/dev/null
qemuPid=""
elapsed=$((SECONDS - started))

if [ -f "$work/sanitizer-logs" ]; then
    while read -r hostLog; do
        for report in "$results/sanitizer/$(basename "$hostLog")".*; do
            [ -f "$report" ] && mkdir -p "$(dirname "$hostLog")" && cp "$report" "$(dirname "$hostLog")/kernel-bed-$(basename "$report")"
        done
    done <"$work/sanitizer-logs"
fi

passed=0
failed=0
if [ -f "$results/checks" ]; then
    cat "$results/checks"
    passed=$(grep -c '^PASS ' "$results/checks")
    failed=$(grep -c '^FAIL ' "$results/checks")
fi
problem=""
if [ "$timedOut" -eq 1 ]; then
    problem="the guest did not finish within ${hostDeadline}s"
elif [ ! -f "$results/finished" ]; then
    problem="the guest stopped before its checks finished (see $log)"
elif [ "$(cat "$results/finished")" != 0 ]; then
    problem="the guest's checks ended with status $(cat "$results/finished") (see $results/guest.log)"
elif [ $((passed + failed)) -eq 0 ]; then
    problem="the guest ran no check"
fi
if [ -n "$problem" ]; then
    echo "FAIL kernel_bed: $problem"
    failed=$((failed + 1))
fi
if [ "$failed" -gt 0 ] || [ -n "$problem" ]; then
    echo "--- the console's last lines ($log) ---"
    tail -n 40 "$log" 2>/dev/null
    [ -f "$results/guest.log" ] && { echo "--- the guest script's last lines ---"; tail -n 40 "$results/guest.log"; }
fi
echo "# $package on QEMU ($accel): ${elapsed}s; results and artifacts in $results"
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
