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
# One grep over every file, not a few processes a file: on a machine busy with other work each
# process started costs far more than the reading, and the check took a minute there.
declare -A seen=()
check()
{
    local layer="$1" file="$2" target="$3"
    [ -n "${seen["$file $target"]+set}" ] && return
    seen["$file $target"]=1
    if [[ " ${allowed[$layer]} " != *" $target "* ]]; then
        echo "${file#"$top"/}: the $layer layer includes from $target"
        status=1
    fi
}
folders=()
for folder in "$top"/src/*/; do
    layer="$(basename "$folder")"
    if [ -z "${allowed[$layer]+set}" ]; then
        echo "src/$layer: a folder of no known layer; give it its place in ${BASH_SOURCE[0]##*/}"
        status=1
        continue
    fi
    folders+=("$folder")
done
while IFS= read -r line; do
    file="${line%%:*}"
    target="${line#*:#include \"}"
    target="${target%/}"
    if [[ $file == "$top/resources/artwork/"* ]]; then
        layer=artwork
    else
        layer="${file#"$top"/src/}"
        layer="${layer%%/*}"
    fi
    check "$layer" "$file" "$target"
done < <(grep -rHoE --include='*.h' --include='*.cpp' --include='*.in' '^#include "[a-z]+/' \
             "${folders[@]}" "$top/resources/artwork" --include='*.h' --include='*.cpp' | sort -u)
exit "$status"
