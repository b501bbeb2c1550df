#!/bin/sh
# Stands in for the agent's program. fake_claude.h writes and reads the files in $state.
state=$HOME/../fake-claude

case "$1 ${2-}" in
"--version ")
    echo "1.0.0"
    exit
    ;;
"auth status")
    if [ -e "$state/signed-out" ]; then echo '{"loggedIn": false}'; else echo '{"loggedIn": true}'; fi
    exit
    ;;
esac

number=0
until mkdir "$state/$number" 2>/dev/null; do number=$((number + 1)); done
turn=$state/$number
printf '%s\0' "$@" >"$turn/arguments"

record_input() {
    cat >"$turn/input.part" && mv "$turn/input.part" "$turn/input"
}

# Prints the lines, stopping at each pause until the test lets it go on.
play() {
    pauses=0
    while IFS= read -r line; do
        if [ "$line" = "<pause>" ]; then
            until [ -e "$turn/go-$pauses" ]; do sleep 0.01; done
            pauses=$((pauses + 1))
        else
            printf '%s\n' "$line"
        fi
    done <"$turn/lines"
}

# Read whole before the turn shows as started, so that the test may then script the next one.
script=$(cat "$state/script")
cp "$state/lines" "$turn/lines"
: >"$turn/started"
eval "$script"
