#!/bin/bash
# Download a Google Drive file to the local cache.
# Usage: ./gdrive-get <fileId> <fileName>
# Output: local path of the downloaded file
set -euo pipefail

source common.sh

file_id=${1:-} name=${2:-}
[[ -n $file_id && -n $name ]] || die "Usage: ./gdrive-get <fileId> <fileName>"
for component in "$file_id" "$name"; do
    case $component in
    . | .. | */* | *\\*) die "Error: invalid file id or name" ;;
    esac
done
connect

folder=$SCRIPT_DIR/$file_id
mkdir -p -- "$folder"
file=/drive/v3/files/$(encode "$file_id")

deliver() {
    mv -fT -- "$ANSWER" "$folder/$name"
    printf '%s\n' "$folder/$name"
    exit 0
}

if request "$file?alt=media&supportsAllDrives=true"; then deliver; fi
media_code=$HTTP_CODE

# Google's own documents have no bytes to download; they can only be exported.
request "$file?fields=mimeType&supportsAllDrives=true" || true
mime_type=$(answer_field mimeType)
case $mime_type in
application/vnd.google-apps.spreadsheet) export_type=$XLSX name=${name%.*}.xlsx ;;
application/vnd.google-apps.document) export_type=$DOCX name=${name%.*}.docx ;;
application/vnd.google-apps.presentation) export_type=$PPTX name=${name%.*}.pptx ;;
*) export_type=text/plain ;;
esac

if request "$file/export?mimeType=$(encode "$export_type")&supportsAllDrives=true"; then deliver; fi
die "Error: download failed (HTTP $media_code / export $HTTP_CODE, mimeType=$mime_type)"
