#!/bin/bash
# Create a new file in a Google Drive folder and upload content.
# Usage: ./gdrive-new <parentFolderId> <fileName> <localFilePath>
# Output: the new fileId on success; error message on stderr on failure
# Default parent folder is the root vault folder if not specified.
set -euo pipefail

source common.sh

(($# != 2)) || set -- "" "$@"
parent=${1:-$ROOT_FOLDER_ID} name=${2:-} local_path=${3:-}
[[ -n $name && -n $local_path ]] ||
    die "Usage: ./gdrive-new <parentFolderId> <fileName> <localFilePath>" \
        "       ./gdrive-new <fileName> <localFilePath>  (uses default root folder)"
require_local_file "$local_path"
connect

metadata=$(run_python 'import json, sys; print(json.dumps({"name": sys.argv[1], "parents": [sys.argv[2]]}))' "$name" "$parent")
request "/drive/v3/files?supportsAllDrives=true&fields=id" \
    --header "Content-Type: application/json" --data-raw "$metadata" || true
file_id=$(answer_field id)
[[ -n $file_id ]] || die "Error: file creation failed. Response: $(<"$ANSWER")"

if ! upload "$file_id" "$local_path"; then
    upload_code=$HTTP_CODE
    request "/drive/v3/files/$(encode "$file_id")?supportsAllDrives=true" --request DELETE || true
    die "Error: content upload failed (HTTP $upload_code)"
fi
printf '%s\n' "$file_id"
