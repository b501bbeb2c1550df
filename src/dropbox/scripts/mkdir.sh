#!/bin/bash
# Create a folder on Dropbox.
# Usage: ./dropbox-mkdir <dropbox_folder_path>
set -euo pipefail

source common.sh

[[ -n ${1:-} ]] || die "Usage: ./dropbox-mkdir <dropbox_folder_path>"
connect

body=$(run_python 'import json, sys; print(json.dumps({"path": sys.argv[1], "autorename": False}))' "$1")
authorised_curl --show-error --url "$API_BASE/2/files/create_folder_v2" \
    --header "Content-Type: application/json" --data-raw "$body"
