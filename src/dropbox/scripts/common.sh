# shellcheck shell=bash
connect() {
    require_token .dropbox-token "Error: missing .dropbox-token"
}

# upload <mode> <dropbox_path> <local_file>
upload() {
    require_local_file "$3"
    connect
    local argument
    argument=$(run_python '
import json, sys
print(json.dumps({"path": sys.argv[2], "mode": sys.argv[1], "autorename": False, "mute": False, "strict_conflict": False}))
' "$1" "$2")
    authorised_curl --show-error --url "$CONTENT_BASE/2/files/upload" --header "Dropbox-API-Arg: $argument" \
        --header "Content-Type: application/octet-stream" --data-binary @- <"$3"
}

# exec_in_vault <script> <path> [arguments]: a path that is not absolute starts at the vault's root.
exec_in_vault() {
    local path=$2 root
    root=$(read_data .dropbox-vault-root)
    [[ $path == /* ]] || path=${root%/}/$path
    exec "$SCRIPT_DIR/$1" "$path" "${@:3}"
}
