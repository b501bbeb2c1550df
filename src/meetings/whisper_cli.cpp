#include "meetings/whisper_cli.h"

#include <vector>

#include "base/log.h"
#include "base/text.h"
#include "platform/files.h"
#include "platform/folders.h"
#include "platform/paths.h"
#include "platform/process.h"

namespace kvaro {
namespace {

using platform::join_path;

constexpr std::string_view plain_prefix = "[Kvaro Whisper]";
constexpr std::string_view tdrz_prefix = "[Kvaro Whisper TDRZ]";

/// What the system's loader exits with when it cannot find a library.
constexpr int missing_library_code = 127;

platform::Environment with_own_libraries(const std::string& program) {
    std::string folders = platform::parent_path(platform::canonical_path(program).value_or(program));
    // An empty element would stand for the working folder.
    if (const auto inherited = platform::environment_variable("LD_LIBRARY_PATH"); inherited && !inherited->empty())
        folders += ':' + *inherited;
    return {{"LD_LIBRARY_PATH", folders}};
}

Result<void> execute(std::string_view prefix, const std::string& program, std::vector<std::string> arguments,
                     const std::string& output_path) {
    // The program exits with 0 for a recording that it cannot read, and an older output would pass for this one.
    std::ignore = platform::remove_file(output_path);

    const platform::Command command{program, std::move(arguments), std::nullopt, with_own_libraries(program)};
    const auto run = TRY(platform::run(command), "Failed to run whisper-cli ({}): {}", program);
    const std::string error = to_valid_utf8(trim(run.error));
    const std::string output = to_valid_utf8(trim(run.output));
    const std::string code = describe_optional(std::optional<std::int64_t>(run.status.code));

    log_error("{} Exit status: {}", prefix, code);
    if (!error.empty())
        log_error("{} stderr: {}", prefix, error);
    if (!output.empty())
        log_error("{} stdout: {}", prefix, output);

    if (run.status.code == missing_library_code) {
        return fail(
            "whisper-cli failed to start (missing library — often ggml/whisper next to whisper-cli). Run "
            "scripts/build-whisper to build it with its libraries.");
    }
    if (!run.status.success())
        return fail("whisper-cli failed (exit {}): stderr: {} stdout: {}", code, error, output);
    return {};
}

/// The program may cut a character in two, which must not cost the whole transcript.
Result<std::string> take_output(const std::string& path) {
    const std::string bytes = TRY(platform::read_file(path));
    std::ignore = platform::remove_file(path);
    return to_valid_utf8(bytes);
}

Result<std::string> format_speaker_turns(std::string_view json_text) {
    const Json document = TRY(json::parse(json_text), "Whisper JSON parse error: {}");
    const Json::Array* segments = document["transcription"].as_array();
    if (!segments)
        return fail("Whisper JSON missing transcription array");

    std::vector<std::string> turns;
    std::size_t speaker = 1;
    for (const Json& segment : *segments) {
        if (const std::string text = segment["text"].string_or(""); !is_blank(text))
            turns.push_back(fmt::format("[Speaker {}] {}", speaker, trim(text)));
        if (segment["speaker_turn_next"].as_bool() == true)
            ++speaker;
    }
    return turns.empty() ? "(no speech detected in system audio)" : join(turns, "\n");
}

}  // namespace

std::string development_whisper_folder(const Deployment& deployment) {
    return join_path(platform::parent_path(deployment.resources_dir), "resources", "whisper");
}

Result<std::string> user_whisper_folder() {
    return join_path(TRY(app_data_dir()), "whisper");
}

std::optional<std::string> find_whisper_cli(const App& app) {
    const std::string& resources = app.deployment().resources_dir;
    std::vector candidates{
        std::string(trim(platform::environment_variable("KVARO_WHISPER_CLI").value_or(""))),
        join_path(resources, "resources/whisper/whisper-cli"),
        join_path(resources, "resources/whisper/main"),
        join_path(resources, "whisper/whisper-cli"),
        join_path(resources, "whisper/main"),
        join_path(development_whisper_folder(app.deployment()), "whisper-cli"),
    };
    if (const auto folder = user_whisper_folder())
        candidates.insert(candidates.end(), {join_path(*folder, "whisper-cli"), join_path(*folder, "main")});
    for (const std::string& candidate : candidates) {
        if (platform::exists(candidate))
            return candidate;
    }
    return platform::find_program("whisper-cli").or_else([] { return platform::find_program("main"); });
}

WhisperCliStatus check_whisper_cli(const App& app) {
    auto path = find_whisper_cli(app);
    const Deployment& deployment = app.deployment();
    return {.found = path.has_value(),
            .path = std::move(path),
            .installable = !is_blank(deployment.whisper_archive_url) && !is_blank(deployment.whisper_archive_sha256)};
}

Result<std::string> run_whisper_cli(const std::string& program, const std::string& model, const std::string& wav,
                                    const std::string& output_base) {
    log_error("{} Executing whisper-cli...", plain_prefix);
    log_error("{} CLI: {}", plain_prefix, program);
    log_error("{} Model: {}", plain_prefix, model);
    log_error("{} Input WAV: {}", plain_prefix, wav);
    const std::string path = output_base + ".txt";
    TRY(execute(plain_prefix, program, {"-m", model, "-f", wav, "-l", "en", "-otxt", "-of", output_base}, path));

    log_error("{} Reading transcript from: {}", plain_prefix, path);
    std::string text = TRY(take_output(path), "Read transcript {}: {}", path);
    log_error("{} ✅ Transcript length: {} chars", plain_prefix, text.size());
    return text;
}

Result<std::string> run_whisper_cli_tdrz(const std::string& program, const std::string& model, const std::string& wav,
                                         const std::string& output_base) {
    log_error("{} Executing whisper-cli with tinydiarize...", tdrz_prefix);
    log_error("{} CLI: {}", tdrz_prefix, program);
    log_error("{} TDRZ Model: {}", tdrz_prefix, model);
    log_error("{} Input WAV: {}", tdrz_prefix, wav);
    const std::string path = output_base + ".json";
    TRY(execute(tdrz_prefix, program, {"-m", model, "-f", wav, "-l", "auto", "-tdrz", "-oj", "-np", "-of", output_base},
                path));

    log_error("{} Reading JSON from: {}", tdrz_prefix, path);
    const std::string json_text = TRY(take_output(path), "Read whisper JSON {}: {}", path);
    log_error("{} Formatting tinydiarize output...", tdrz_prefix);
    std::string text = TRY(format_speaker_turns(json_text));
    log_error("{} ✅ Formatted transcript length: {} chars", tdrz_prefix, text.size());
    return text;
}

}  // namespace kvaro
