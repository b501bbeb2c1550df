#!/bin/bash
# Upload a NEW file (mode add). Fails if the path already exists — use dropbox-put to overwrite.
# Usage: ./dropbox-new <dropbox_path> <local_file>
set -euo pipefail

source common.sh

[[ -n ${1:-} && -n ${2:-} ]] || die "Usage: ./dropbox-new <dropbox_path> <local_file>"
upload add "$1" "$2"
