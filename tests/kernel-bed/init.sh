#!/bin/busybox sh
# The initramfs's init: loads what the shares need, puts the host's root file system (read-only
# over virtio-9p) under a tmpfs overlay, so that the guest may write anywhere while the host's
# files stay as they are, hands over the cut-down module tree, and becomes boot.sh in the new root.
/bin/busybox --install -s /bin
export PATH=/bin

stop()
{
    echo "kernel-bed init: $*"
    poweroff -f
}

mkdir -p /proc /sys /dev
mount -t proc proc /proc
mount -t sysfs sys /sys
mount -t devtmpfs dev /dev
release="$(uname -r)"
while read -r module; do
    insmod "/$module" || stop "insmod $module failed"
done </early-modules

mkdir -p /lower /ovl /newroot
mount -t 9p -o trans=virtio,version=9p2000.L,msize=512000,cache=loose,ro hostroot /lower || stop "the host's root did not mount"
mount -t tmpfs -o mode=755 overlay-upper /ovl || stop "no tmpfs for the overlay"
mkdir -p /ovl/upper /ovl/work
mount -t overlay -o lowerdir=/lower,upperdir=/ovl/upper,workdir=/ovl/work overlay /newroot || stop "the overlay did not mount"

mkdir -p /newroot/kestrola-results
mount -t 9p -o trans=virtio,version=9p2000.L,msize=512000 results /newroot/kestrola-results || stop "the results share did not mount"
. /newroot/kestrola-results/bed.env || stop "no bed.env in the results"

# The guest's modprobe and udev find the kernel's modules where they always are.
rm -rf "/newroot/lib/modules/$release"
mkdir -p /newroot/lib/modules
cp -a "/lib/modules/$release" /newroot/lib/modules/ || stop "the modules could not be copied"

umount /proc /sys /dev
exec switch_root /newroot /bin/bash "$BED_DIR/boot.sh"
