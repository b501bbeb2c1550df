# shellcheck shell=bash

# Usage: expect WHAT EXPECTED ACTUAL
expect() {
    if diff --unified --label expected --label actual <(echo "$2") <(echo "$3") >&2; then
        echo "ok: $1"
    else
        echo "FAILED: $1" >&2
        exit 1
    fi
}

# Usage: eventually COMMAND [ARGUMENT...]
eventually() {
    local deadline=$((SECONDS + 60))
    until "$@"; do
        if ((SECONDS > deadline)); then
            echo "FAILED: gave up on $*" >&2
            exit 1
        fi
        sleep 0.2
    done
}
