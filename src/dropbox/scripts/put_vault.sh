#!/bin/bash
# Like dropbox-put with vault-relative first argument.
# Usage: ./dropbox-put-vault <path_under_vault> <local_file>
set -euo pipefail

source common.sh

exec_in_vault dropbox-put "$1" "$2"
