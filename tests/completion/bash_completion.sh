#!/usr/bin/env bash
# The completion of kestrola's command line, as bash would call it on Tab: for each line of the
# table, the words bash hands the completion function, and the words the line can end in once
# bash has put a reply in. Each line is tried with "=" breaking words, as bash's default
# COMP_WORDBREAKS has it, and without, as some other completion scripts leave it; and both with
# bash-completion's helpers loaded and without them.
# Usage: bash_completion.sh COMPLETION_SCRIPT
set -uo pipefail

script="$1"
helpers=/usr/share/bash-completion/bash_completion

# LINE (completed at its end) | what its last word can become, in any order
cases='kestrola |--help --json --microphone --set --status --version /defaults
kestrola --s|--set --status
kestrola /d|/defaults
kestrola in|
kestrola --status |--json --microphone
kestrola --json --|--microphone --set --status
kestrola --set |input-gain= input-mute= monitoring= output-level= output-mute= rate=
kestrola --set input-m|input-mute=
kestrola --set o|output-level= output-mute=
kestrola --set input-mute=|input-mute=off input-mute=on input-mute=toggle
kestrola --set input-mute=t|input-mute=toggle
kestrola --set output-mute=o|output-mute=off output-mute=on
kestrola --set rate=4|rate=44100 rate=48000
kestrola --set rate=48|rate=48000
kestrola --set monitoring=|monitoring=off
kestrola --set input-gain=|
kestrola --set input-gain=10,12 output-level=-6 rate=|rate=44100 rate=48000
kestrola --set rate=48000 in|input-gain= input-mute=
kestrola --set rate=48000 --|--json --microphone
kestrola --set input-mute=on -|--json --microphone
kestrola --microphone |
kestrola --microphone K|
kestrola --microphone KT2404000001 --s|--set --status
kestrola --version |
kestrola /DEFAULTS |'

# The words given, in one order, on one line.
sorted()
{
    [ $# -eq 0 ] || printf '%s\n' "$@" | LC_ALL=C sort | paste -sd' '
}

# Runs the table in a shell of its own; prints each line whose completions differ.
run_table()
{
    local use_helpers="$1" breaks="$2"
    (
        set +u
        if [ "$use_helpers" = yes ]; then
            # shellcheck disable=SC1090
            source "$helpers" || exit 1
            declare -F _init_completion >/dev/null || { echo "bash-completion has no _init_completion"; exit 1; }
        fi
        # shellcheck disable=SC1090
        source "$script" || exit 1
        COMP_WORDBREAKS="$breaks"
        # Outside a Tab press bash refuses compopt; what the completion asks for is recorded instead.
        # shellcheck disable=SC2317 # called by the completion
        compopt() { [ "$1 $2" = "-o nospace" ] && nospace=yes; }

        local failures=0 line expected
        while IFS='|' read -r line expected; do
            # The words as bash splits them: at blanks, and each run of "=" a word of its own while
            # "=" breaks words; an empty word at the cursor after a blank.
            local words=() word
            read -ra words <<<"$line"
            [[ $line == *" " ]] && words+=("")
            if [[ $breaks == *=* ]]; then
                local split=()
                for word in "${words[@]}"; do
                    [ -z "$word" ] && split+=("")
                    while [[ $word =~ ^([^=]*)(=+)(.*)$ ]]; do
                        [ -n "${BASH_REMATCH[1]}" ] && split+=("${BASH_REMATCH[1]}")
                        split+=("${BASH_REMATCH[2]}")
                        word=${BASH_REMATCH[3]}
                    done
                    [ -n "$word" ] && split+=("$word")
                done
                words=("${split[@]}")
            fi
            COMP_WORDS=("${words[@]}")
            COMP_CWORD=$((${#words[@]} - 1))
            COMP_LINE="$line"
            COMP_POINT=${#line}
            COMPREPLY=()
            nospace=no
            _kestrola kestrola "${words[COMP_CWORD]}" "${words[COMP_CWORD - 1]}"

            # bash puts a reply in place of the text after the line's last blank or, while "="
            # breaks words, after its last "=".
            local last="${line##*[[:blank:]]}" kept="" got
            [[ $breaks == *=* && $last == *=* ]] && kept="${last%=*}="
            got="$(sorted "${COMPREPLY[@]/#/$kept}")"
            # shellcheck disable=SC2086 # the expected words, one argument each
            if [ "$got" != "$(sorted $expected)" ]; then
                echo "  '$line' completes to '$got', not '$expected'"
                failures=$((failures + 1))
            # A name is followed by its value, with no blank in between; anything else is a word done.
            elif [ "$nospace" != "$([[ $got == *= || $got == *"= "* ]] && echo yes || echo no)" ]; then
                echo "  '$line' leaves nospace $nospace after '$got'"
                failures=$((failures + 1))
            fi
        done <<<"$cases"
        exit "$failures"
    )
}

status=0
for use_helpers in no yes; do
    if [ "$use_helpers" = yes ] && [ ! -f "$helpers" ]; then
        echo "bash-completion is not installed: the completion is not tried with its helpers"
        continue
    fi
    for equals in breaking joined; do
        breaks=$' \t\n"\'><=;|&(:'
        [ "$equals" = joined ] && breaks="${breaks//=/}"
        name="bash-completion's helpers: $use_helpers, \"=\" $equals words"
        if run_table "$use_helpers" "$breaks"; then
            echo "ok: $name"
        else
            echo "FAIL: $name"
            status=1
        fi
    done
done
exit "$status"
