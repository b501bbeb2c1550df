# shellcheck shell=bash
readonly OFFICE=application/vnd.openxmlformats-officedocument
readonly XLSX=$OFFICE.spreadsheetml.sheet DOCX=$OFFICE.wordprocessingml.document PPTX=$OFFICE.presentationml.presentation

# Answers land outside the mirror, where no watcher sees half a file, but near enough to be renamed into it.
connect() {
    require_token .gdrive-token "Error: gdrive token not found"
    ANSWER=$(mktemp "$SCRIPT_DIR/../../kvaro-answer.XXXXXXXX")
    trap 'rm -f -- "$ANSWER"' EXIT
}

# request <target> [curl options]: sets HTTP_CODE and fills the file $ANSWER. Succeeds only for a whole answer with 200.
request() {
    : >"$ANSWER"
    HTTP_CODE=$(authorised_curl --output "$ANSWER" --write-out '%{http_code}' --url "$API_BASE$1" "${@:2}") &&
        [[ $HTTP_CODE == 200 ]]
}

answer_field() {
    run_python 'import json, sys; print(json.load(sys.stdin).get(sys.argv[1]) or "")' "$1" <"$ANSWER" 2>/dev/null || true
}

encode() {
    run_python 'import os, sys, urllib.parse; print(urllib.parse.quote(os.fsencode(sys.argv[1]), safe=""))' "$1"
}

content_type() {
    case $1 in
    *.xlsx) echo "$XLSX" ;;
    *.docx) echo "$DOCX" ;;
    *.pptx) echo "$PPTX" ;;
    *.pdf) echo application/pdf ;;
    *.png) echo image/png ;;
    *.jpg | *.jpeg) echo image/jpeg ;;
    *.txt | *.md | *.csv) echo text/plain ;;
    *.json) echo application/json ;;
    *) echo application/octet-stream ;;
    esac
}

# upload <fileId> <localFilePath>
upload() {
    local type
    type=$(content_type "$2")
    HTTP_CODE=000 # Stays if the file cannot be opened.
    request "/upload/drive/v3/files/$(encode "$1")?uploadType=media&supportsAllDrives=true" \
        --request PATCH --header "Content-Type: $type" --data-binary @- <"$2"
}
