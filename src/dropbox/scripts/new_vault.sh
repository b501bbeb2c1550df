#!/bin/bash
# Like dropbox-new but first path is relative to the vault root (see .dropbox-vault-root).
# Usage: ./dropbox-new-vault <path_under_vault> <local_file>
# Example: ./dropbox-new-vault placeholder.docx /tmp/placeholder.docx
set -euo pipefail

source common.sh

exec_in_vault dropbox-new "$1" "$2"
