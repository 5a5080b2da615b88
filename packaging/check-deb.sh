#!/bin/sh
# Builds the Debian package from a build folder and checks that it holds what a desktop user
# needs: the program, the desktop entry and its icon, and the udev rule for the microphone.
# Usage: check-deb.sh BUILD_FOLDER VENDOR PRODUCT [desktop-file-validate]
set -eu

build="$1"
vendor="$2"
product="$3"
validate="${4:-}"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work" >"$work/cpack.log" 2>&1 || { cat "$work/cpack.log"; exit 1; }
deb="$(ls "$work"/*.deb)"

dpkg-deb -c "$deb" | awk '{ print $6 }' >"$work/files"
status=0

for wanted in ./usr/bin/kestrola \
              ./usr/share/applications/kestrola.desktop \
              ./usr/share/icons/hicolor/256x256/apps/kestrola.png \
              ./usr/lib/udev/rules.d/70-kestrola.rules; do
    if ! grep -qx "$wanted" "$work/files"; then
        echo "the package lacks $wanted"
        status=1
    fi
done

[ "$status" -eq 0 ] || { cat "$work/files"; exit 1; }

mkdir "$work/root"
dpkg-deb -x "$deb" "$work/root"

rule="$work/root/usr/lib/udev/rules.d/70-kestrola.rules"
expected="SUBSYSTEM==\"usb\", ENV{DEVTYPE}==\"usb_device\", ATTR{idVendor}==\"$vendor\", ATTR{idProduct}==\"$product\", TAG+=\"uaccess\""
if [ "$(grep -v '^#' "$rule" | grep -v '^$')" != "$expected" ]; then
    echo "the rule is not the uaccess rule for $vendor:$product:"
    cat "$rule"
    exit 1
fi

if [ "$(head -c 4 "$work/root/usr/bin/kestrola" | tail -c 3)" != "ELF" ] || [ ! -x "$work/root/usr/bin/kestrola" ]; then
    echo "the program is not an executable"
    exit 1
fi

# A PNG's header chunk starts at byte 16 with its width and height, four big-endian bytes each.
if [ "$(od -An -tu1 -j16 -N8 "$work/root/usr/share/icons/hicolor/256x256/apps/kestrola.png" | tr -s ' ')" != " 0 0 1 0 0 0 1 0" ]; then
    echo "the icon is not a 256x256 picture"
    exit 1
fi

if [ -z "$(dpkg-deb -f "$deb" Depends)" ]; then
    echo "the package names none of the libraries the program needs"
    exit 1
fi

if [ -n "$validate" ]; then
    "$validate" "$work/root/usr/share/applications/kestrola.desktop"
fi

echo "$(basename "$deb"): $(wc -l <"$work/files") entries, program, desktop entry, icon and rule present"
