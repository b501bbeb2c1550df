#!/usr/bin/env bash
# Usage: first_run.sh PREFIX
#
# A new user's first run of an installed Kvaro. scripts/test-install starts it in a sandbox with a display.
set -euo pipefail
# shellcheck source=tests/install/expect.sh
source "$(dirname "$0")/expect.sh"

prefix=$1
cd "$TMPDIR"

log_is_closed() {
    ! fuser --silent kvaro.log
}

finish() {
    local status=$?
    ((status == 0)) || tail --verbose ./*.log >&2
    jobs -p | xargs --no-run-if-empty kill
    # Kvaro is the desktop's child, not ours. It is known by the log that it holds open.
    fuser --silent --kill -TERM kvaro.log || true
    eventually log_is_closed
    wait
}
trap finish EXIT

read -r driver_port program_port archive_port < <(python3 -c '
import socket
print(*(held.getsockname()[1] for held in [socket.create_server(("127.0.0.1", 0)) for _ in range(3)]))')

# Usage: post PATH BODY
post() {
    curl --silent --fail --max-time 60 --data "$2" "http://127.0.0.1:$driver_port/$1"
}

open_session() {
    session=$(post session '{"capabilities":{}}' | jq --raw-output .value.sessionId)
}

# Usage: evaluate EXPRESSION
evaluate() {
    post "session/$session/execute/sync" "$(jq --null-input --arg script "return $1" '{$script, args: []}')" |
        jq --raw-output .value
}

page_is_shown() {
    [[ $(evaluate 'document.querySelector("nav") !== null') == true ]]
}

echo transcriber >whisper-cli
python3 -m zipfile --create whisper.zip whisper-cli
python3 -m http.server --bind 127.0.0.1 "$archive_port" &>archive.log &
jq --null-input --arg whisper_archive_url "http://127.0.0.1:$archive_port/whisper.zip" \
    --arg whisper_archive_sha256 "$(sha256sum whisper.zip | cut -c -64)" '$ARGS.named' >deployment.json

WebKitWebDriver --host=127.0.0.1 --port="$driver_port" --target="127.0.0.1:$program_port" &>driver.log &

# Started as the desktop does it for a link, which takes the entry, the cache beside it and the link in bin.
XDG_DATA_DIRS=$prefix/share:/usr/share DBUS_SESSION_BUS_ADDRESS=disabled: NO_AT_BRIDGE=1 GSETTINGS_BACKEND=memory \
    KVARO_DEPLOYMENT=$PWD/deployment.json KVARO_AUTOMATION=1 WEBKIT_INSPECTOR_SERVER=127.0.0.1:$program_port \
    gio open kvaro://hello &>kvaro.log

eventually open_session
eventually page_is_shown

for shipped in agents/default/note-assistant.md 'skills/*/SKILL.md'; do
    eventually compgen -G "$HOME/.claude/$shipped" >/dev/null
    echo "ok: Unpacked $shipped"
done

expect "A schedule is made" true "$(evaluate '__KVARO__.core.invoke("create_schedule", {
    name: "Daily", description: "", scriptContent: "#!/bin/sh", cronExpression: "0 9 * * *", humanReadable: "",
}).then((schedule) => schedule.enabled, String)')"
expect "Cron is to call the installed schtasks" 1 "$(crontab -l | grep -c 'prefix/lib/kvaro/schtasks')"

eventually curl --silent --fail --output /dev/null "http://127.0.0.1:$archive_port"
expect "The transcriber is installed for the user" "$HOME/.local/share/com.orrinvale.kvaro/whisper/whisper-cli" \
    "$(evaluate '__KVARO__.core.invoke("install_whisper_cli").then((status) => status.path, String)')"
