#!/usr/bin/env bash
# Fails when a source file includes from a layer above its own. Each layer may include itself and
# the layers listed beside it, so every include runs down: app over panel; panel over controls,
# device and settings; controls over layout; device over platform. The artwork program, which
# draws the pictures from the layout's numbers, sits over the controls: the copy of a picture it
# stores ready-made for one size is resampled by the controls' own code, as the panel would.
set -euo pipefail
top="${1:?usage: check_include_layers.sh SOURCE_FOLDER}"

declare -A allowed=(
    [app]="app panel controls device platform settings layout"
    [panel]="panel controls device settings layout"
    [controls]="controls layout"
    [device]="device platform"
    [platform]="platform"
    [settings]="settings"
    [layout]="layout"
    [artwork]="controls layout"
)

status=0
check()
{
    local layer="$1" file="$2" target
    while IFS= read -r target; do
        if [[ " ${allowed[$layer]} " != *" $target "* ]]; then
            echo "${file#"$top"/}: the $layer layer includes from $target"
            status=1
        fi
    done < <(grep -oE '^#include "[a-z]+/' "$file" | sed -E 's/^#include "([a-z]+)\//\1/' | sort -u)
}

for folder in "$top"/src/*/; do
    layer="$(basename "$folder")"
    if [ -z "${allowed[$layer]+set}" ]; then
        echo "src/$layer: a folder of no known layer; give it its place in ${BASH_SOURCE[0]##*/}"
        status=1
        continue
    fi
    while IFS= read -r -d '' file; do
        check "$layer" "$file"
    done < <(find "$folder" -type f \( -name '*.h' -o -name '*.cpp' -o -name '*.in' \) -print0)
done

while IFS= read -r -d '' file; do
    check artwork "$file"
done < <(find "$top/resources/artwork" -type f \( -name '*.h' -o -name '*.cpp' \) -print0)

exit "$status"
