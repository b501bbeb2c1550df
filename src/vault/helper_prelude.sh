# shellcheck shell=bash
SCRIPT_DIR=$(CDPATH='' cd -- "$(dirname -- "${BASH_SOURCE[0]}")" && pwd)

die() {
    printf '%s\n' "$@" >&2
    exit 1
}

require_local_file() {
    [[ -f $1 ]] || die "Error: local file not found: $1"
}

# The content of a file beside this script; nothing if it cannot be read.
read_data() {
    cat -- "$SCRIPT_DIR/$1" 2>/dev/null || true
}

# require_token <file> <message>
require_token() {
    bearer_token=$(read_data "$1")
    [[ -n $bearer_token ]] || die "$2"
}

# The token goes through a descriptor, because every user can read a command line. A server that stays silent for a
# minute fails the call, and one that is merely slow does not.
authorised_curl() {
    curl --fail --silent --globoff --path-as-is --connect-timeout 60 --speed-limit 1 --speed-time 60 \
        --header @<(printf 'Authorization: Bearer %s\n' "$bearer_token") "$@"
}

# Isolated, so that no file in the working folder is imported as a module.
run_python() {
    python3 -I -X utf8 -c "$@"
}
