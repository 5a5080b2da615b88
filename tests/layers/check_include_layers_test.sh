#!/usr/bin/env bash
# The layer check over trees made here: one whose includes run down passes; one with an include
# that reaches up, one that skips a layer, one from the artwork program into the panel and a
# folder of no layer fails, naming each (and each only once, however often the file includes it).
set -euo pipefail
check="$1"
tree="$(mktemp -d)"
trap 'rm -rf "$tree"' EXIT

write() { mkdir -p "$(dirname "$tree/$1")"; printf '%s\n' "${@:2}" >"$tree/$1"; }

write src/app/Main.cpp '#include "app/KestrolaApplication.h"' '#include "panel/MainComponent.h"' '#include "platform/Platform.h"'
write src/panel/MainComponent.h '#include "controls/KeyboardSlider.h"' '#include "device/DeviceControls.h"'
write src/device/DeviceControls.cpp '#include "platform/Platform.h"'
write src/platform/Platform.cpp '#include "platform/Platform.h"' '#include <juce_core/juce_core.h>'
write resources/artwork/ArtworkMain.cpp '#include "controls/PanelBackground.h"'
bash "$check" "$tree" >"$tree/out" || { echo "a tree whose includes run down failed:"; cat "$tree/out"; exit 1; }

write src/device/DeviceControls.cpp '#include "platform/Platform.h"' '#include "panel/MainComponent.h"' '#include "panel/MainComponent.h"'
write src/panel/MainComponent.h '#include "controls/KeyboardSlider.h"' '#include "platform/Platform.h"'
write resources/artwork/ArtworkMain.cpp '#include "panel/MainComponent.h"'
write src/extra/Extra.cpp '#include "platform/Platform.h"'
status=0
bash "$check" "$tree" >"$tree/out" || status=$?
expected="resources/artwork/ArtworkMain.cpp: the artwork layer includes from panel
src/device/DeviceControls.cpp: the device layer includes from panel
src/extra: a folder of no known layer; give it its place in check_include_layers.sh
src/panel/MainComponent.h: the panel layer includes from platform"
[ "$status" -eq 1 ] || { echo "the check exited $status on includes that reach past their layers"; exit 1; }
[ "$(LC_ALL=C sort "$tree/out")" = "$expected" ] || { echo "the check said:"; cat "$tree/out"; exit 1; }
