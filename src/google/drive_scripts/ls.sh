#!/bin/bash
# List files in a Google Drive folder.
# Usage: ./gdrive-ls [folderId]
# Output (tab-separated): fileId   mimeType   name
set -euo pipefail

source common.sh

print_files() {
    run_python '
import json, sys
for file in json.load(sys.stdin).get("files", []):
    print(*(file.get(key, "") for key in ("id", "mimeType", "name")), sep=" \t ")
' <"$ANSWER" 2>/dev/null
}

folder=${1:-$ROOT_FOLDER_ID}
connect

# The id stands between quotes in Drive's query language.
folder=${folder//\\/\\\\}
folder=${folder//\'/\\\'}
query="q=%27$(encode "$folder")%27+in+parents+and+trashed%3Dfalse&fields=nextPageToken%2Cfiles(id%2Cname%2CmimeType)"
query+="&pageSize=1000&supportsAllDrives=true&includeItemsFromAllDrives=true"
drive_id=$(read_data .gdrive-drive-id)
[[ -z $drive_id ]] || query+="&corpora=drive&driveId=$(encode "$drive_id")"

page=
while request "/drive/v3/files?$query$page" && print_files; do
    page_token=$(answer_field nextPageToken)
    [[ -n $page_token ]] || exit 0
    page="&pageToken=$(encode "$page_token")"
done
die "Error: listing failed (HTTP $HTTP_CODE)"
