#!/bin/sh
# Builds the Debian package from a build folder and checks that it holds what a desktop user
# needs: the program, the desktop entry with its actions and its icon, the udev rule for the
# microphone and the completion of the command line in bash; and
# what Debian's tools and software centres expect: lintian, appstreamcli and desktop-file-validate
# find nothing to warn about.
# Usage: check-deb.sh BUILD_FOLDER VENDOR PRODUCT APPSTREAM_ID
set -eu

build="$1"
vendor="$2"
product="$3"
appstream_id="$4"

for tool in lintian appstreamcli desktop-file-validate; do
    command -v "$tool" >/dev/null || { echo "$tool is not installed (the test packages in scripts/packages.sh have it)"; exit 1; }
done

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work" >"$work/cpack.log" 2>&1 || { cat "$work/cpack.log"; exit 1; }
deb="$(ls "$work"/*.deb)"

dpkg-deb -c "$deb" | awk '{ print $6 }' >"$work/files"
status=0

for wanted in ./usr/bin/kestrola \
              ./usr/share/applications/kestrola.desktop \
              ./usr/share/icons/hicolor/256x256/apps/kestrola.png \
              ./usr/lib/udev/rules.d/70-kestrola.rules \
              ./usr/share/bash-completion/completions/kestrola \
              ./usr/share/man/man1/kestrola.1.gz \
              ./usr/share/doc/kestrola/copyright \
              ./usr/share/doc/kestrola/changelog.gz \
              "./usr/share/metainfo/$appstream_id.metainfo.xml"; do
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

desktop="$work/root/usr/share/applications/kestrola.desktop"
desktop-file-validate "$desktop"

# The launchers' menus and the desktop's shortcuts offer the mute as the entry's actions: each
# listed in Actions= and running its command from a group of its own.
for action in "mute|kestrola --set input-mute=on" \
              "unmute|kestrola --set input-mute=off" \
              "toggle-mute|kestrola --set input-mute=toggle"; do
    id="${action%%|*}"
    command="${action#*|}"
    if ! grep -q "^Actions=\(.*;\)\?$id;" "$desktop"; then
        echo "the desktop entry does not list the action $id:"
        cat "$desktop"
        exit 1
    fi
    found="$(awk -v group="[Desktop Action $id]" '/^\[/ { inside = ($0 == group) } inside && /^Exec=/ { print substr($0, 6) }' "$desktop")"
    if [ "$found" != "$command" ]; then
        echo "the desktop action $id runs '$found', not '$command'"
        exit 1
    fi
done

case "$(dpkg-deb -f "$deb" Maintainer)" in
    *" <"*@*">") ;;
    *) echo "the maintainer has no address: $(dpkg-deb -f "$deb" Maintainer)"; exit 1 ;;
esac

case "$(dpkg-deb -f "$deb" Suggests)" in
    *pavucontrol*gnome-control-center*) ;;
    *) echo "the package does not suggest the sound settings programs the panel opens"; exit 1 ;;
esac

version="$(dpkg-deb -f "$deb" Version)"
if [ "$(gzip -dc "$work/root/usr/share/doc/kestrola/changelog.gz" | head -n 1 | cut -d' ' -f2)" != "($version)" ]; then
    echo "the changelog's latest entry is not version $version:"
    gzip -dc "$work/root/usr/share/doc/kestrola/changelog.gz" | head -n 1
    exit 1
fi

# Software centres offer the panel when a device with this modalias is plugged in.
metainfo="$work/root/usr/share/metainfo/$appstream_id.metainfo.xml"
modalias="usb:v$(echo "$vendor" | tr a-f A-F)p$(echo "$product" | tr a-f A-F)d*"
if ! grep -qF "<modalias>$modalias</modalias>" "$metainfo"; then
    echo "the AppStream metadata does not provide $modalias"
    exit 1
fi
appstreamcli validate --no-net --explain "$metainfo" >"$work/appstream.log" 2>&1 || { cat "$work/appstream.log"; exit 1; }
if grep -q '^[EW]:' "$work/appstream.log"; then
    cat "$work/appstream.log"
    exit 1
fi

# lintian checks the manual page, copyright, changelog, description, maintainer and the rest.
lintian --no-tag-display-limit "$deb" >"$work/lintian.log" 2>&1 || true
if grep -q '^[EW]:' "$work/lintian.log"; then
    echo "lintian finds errors or warnings:"
    cat "$work/lintian.log"
    exit 1
fi

echo "$(basename "$deb"): $(wc -l <"$work/files") entries; program, desktop entry and its actions, icon, rule,"
echo "bash completion, manual page, copyright, changelog and AppStream metadata present; lintian and"
echo "appstreamcli find no error or warning"
