#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "app/app.h"
#include "platform/process.h"

// The transcriber, whisper.cpp's command-line program.

namespace kvaro {

struct WhisperCliStatus {
    bool found = false;
    std::optional<std::string> path;
    /// Whether this deployment names an archive to install it from, so that the page offers to.
    bool installable = false;

    static constexpr auto fields() {
        return std::tuple{Field{"found", &WhisperCliStatus::found}, Field{"path", &WhisperCliStatus::path},
                          Field{"installable", &WhisperCliStatus::installable}};
    }
};

/// Where `scripts/build-whisper` puts the program.
std::string development_whisper_folder(const Deployment& deployment);

/// Where the installer puts the program when the resources are read-only, as those of an installed Kvaro are.
Result<std::string> user_whisper_folder();

/// Looks at KVARO_WHISPER_CLI, then among our resources, then in the user's folder, then on PATH.
std::optional<std::string> find_whisper_cli(const App& app);
WhisperCliStatus check_whisper_cli(const App& app);

/// A slow computer transcribes a recording in a few times its length, so a transcriber that cannot be watched is ended
/// after this many times it.
constexpr int unwatched_bound = 10;

struct WhisperRun {
    std::string program;
    /// It is ended once it has used no processor time for this long.
    std::chrono::seconds stall_limit{300};
    /// Where its processor time cannot be read, it is ended after `unwatched_bound` times this, or the stall limit if
    /// that is longer.
    std::chrono::milliseconds recording_length{};
    /// Told once, on another thread, why the transcriber cannot be watched.
    std::function<void(const std::string& why)> on_unwatched;
    /// What the transcriber and the programs it started have used of the processor. Tests may read it otherwise.
    std::function<Result<std::chrono::milliseconds>(const platform::Process&)> processor_time =
        [](const platform::Process& process) { return process.cpu_time(); };
};

/// How long the WAV file plays, from its size and the rate in its header.
Result<std::chrono::milliseconds> wav_length(const std::string& path);

/// Gives what was said in `wav`. The program leaves it in `output_base` + ".txt", which is removed once read. Of its
/// own outputs only the start and the end are kept, for the log and the error.
Result<std::string> run_whisper_cli(const WhisperRun& run, const std::string& model, const std::string& wav,
                                    const std::string& output_base);

/// The same with a model that marks speaker turns, as lines of the form "[Speaker 1] Hello".
Result<std::string> run_whisper_cli_tdrz(const WhisperRun& run, const std::string& model, const std::string& wav,
                                         const std::string& output_base);

}  // namespace kvaro
