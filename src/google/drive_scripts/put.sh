#!/bin/bash
# Upload a local file back to an existing Google Drive file.
# Usage: ./gdrive-put <fileId> <localFilePath>
# Output: nothing on success; error message on stderr on failure
set -euo pipefail

source common.sh

file_id=${1:-} local_path=${2:-}
[[ -n $file_id && -n $local_path ]] || die "Usage: ./gdrive-put <fileId> <localFilePath>"
require_local_file "$local_path"
connect

upload "$file_id" "$local_path" || die "Error: upload failed (HTTP $HTTP_CODE)"
printf '%s\n' "Uploaded $local_path → Drive file $file_id"
