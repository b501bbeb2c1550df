#!/bin/bash
# Overwrite a file on Dropbox (upload). Uses application/octet-stream as required by the API.
# Usage: ./dropbox-put <dropbox_path> <local_file>
set -euo pipefail

source common.sh

[[ -n ${1:-} && -n ${2:-} ]] || die "Usage: ./dropbox-put <dropbox_path> <local_file>"
upload overwrite "$1" "$2"
