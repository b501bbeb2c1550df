#pragma once

#include <string>
#include <string_view>

#include "settings/app_settings.h"
#include "support/sandbox.h"

// No speech model can be had offline, so words and speaker turns come from a stand-in for whisper-cli.

namespace kvaro::testing {

/// Puts it on PATH. Each run adds its arguments as a line to whisper-calls in the home folder.
inline std::string install_fake_whisper() {
    return install_program("whisper-cli", R"sh(
echo "$*" >>"$HOME/whisper-calls"
wav=$4
for base; do :; done
case $* in
*-tdrz*) echo '{"transcription": [{"text": " Shall we ship?", "speaker_turn_next": true}, {"text": "  "},
                                  {"text": " On Friday. "}]}' >"$base.json" ;;
*) echo " Heard in ${wav##*/}" >"$base.txt" ;;
esac
)sh");
}

/// What it makes of a meeting under `transcribing_settings`.
inline constexpr std::string_view fake_transcript =
    "=== System (playback / Meet) — tinydiarize speaker turns ===\n\n"
    "[Speaker 1] Shall we ship?\n[Speaker 2] On Friday.\n\n"
    "=== Microphone ===\n\nHeard in mic.wav\n";

/// Asks for speaker turns, and puts both models in place.
inline AppSettings transcribing_settings() {
    for (const std::string name : {"ggml-small.bin", "ggml-small.en-tdrz.bin"})
        put_file("models/" + name, std::string(2048, 'm'));
    return {.transcript_model_path = sandbox_path("models"), .meet_system_tinydiarize = true};
}

}  // namespace kvaro::testing
