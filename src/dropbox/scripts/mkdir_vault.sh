#!/bin/bash
# Like dropbox-mkdir with vault-relative path.
# Usage: ./dropbox-mkdir-vault <folder_under_vault>
set -euo pipefail

source common.sh

exec_in_vault dropbox-mkdir "$1"
