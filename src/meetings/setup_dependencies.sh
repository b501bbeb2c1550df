#!/usr/bin/env bash
# Usage: kvaro-setup-dependencies.sh FOLDER
#
# Downloads the models that meeting transcription needs into FOLDER.
set -euo pipefail

# Kvaro fills these in when it writes the script.
readonly STT_MODEL_URL=@STT_MODEL_URL@
readonly TDRZ_MODEL_URL=@TDRZ_MODEL_URL@
readonly WHISPER_CLI=@WHISPER_CLI@

readonly storage_path=${1:?The folder for the models is missing}
readonly red=31 green=32 yellow=33 cyan=36
readonly rule='========================================'

say() { printf '\e[%sm%s\e[0m\n' "$1" "$2"; }

partial=
trap 'rm -f -- "$partial"' EXIT

# Usage: fetch_model NAME FILE ADDRESS ANNOUNCEMENT...
# The model gets its name only once it is whole, since Kvaro takes any file of that name for a finished one.
fetch_model() {
    local name=$1 target=$storage_path/$2 address=$3
    if [[ -e $target ]]; then
        say $green "✓ $name model already exists"
    else
        printf '%s\n' "${@:4}"
        if partial=$(mktemp -- "$storage_path/.kvaro-XXXXXXXX.tmp") &&
            curl --fail --location --globoff --progress-bar --connect-timeout 60 --speed-limit 1 --speed-time 60 \
                --url "$address" >"$partial" &&
            chmod -- '=rw' "$partial" && mv -- "$partial" "$target"; then
            say $green "✓ $name model downloaded successfully"
        else
            say $red "✗ Failed to download $name model: exit code $?"
            exit 1
        fi
    fi
    echo
}

say $green "=== Kvaro Dependencies Setup (Linux) ==="
say $cyan "Storage path: $storage_path"
echo
mkdir -p -- "$storage_path"

say $yellow "[1/3] Checking STT Model (ggml-small.bin)..."
fetch_model STT ggml-small.bin "$STT_MODEL_URL" "Downloading STT model (~466 MB)..." \
    "This may take a few minutes depending on your internet connection."

say $yellow "[2/3] Checking Diarize Model (ggml-small.en-tdrz.bin)..."
fetch_model Diarize ggml-small.en-tdrz.bin "$TDRZ_MODEL_URL" "Downloading Diarize model for speaker labels (~466 MB)..."

say $yellow "[3/3] Checking whisper-cli..."
if [[ -e $WHISPER_CLI ]]; then
    say $green "✓ whisper-cli found at: $WHISPER_CLI"
else
    say $yellow "⚠ whisper-cli not found in expected locations"
    say $yellow "This is expected if whisper-cli is bundled differently."
    say $cyan "Kvaro will use the bundled whisper-cli at runtime."
fi

echo
say $green "$rule"
say $green "✓ Setup complete!"
say $green "$rule"
echo
printf '%s\n' "Models installed to: $storage_path" "  - ggml-small.bin (STT model)" \
    "  - ggml-small.en-tdrz.bin (Speaker labels)" ""
