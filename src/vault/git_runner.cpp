#include "vault/git_runner.h"

#include <array>
#include <string>
#include <string_view>
#include <utility>

#include "base/text.h"
#include "platform/files.h"
#include "platform/process.h"
#include "vault/git_parsers.h"

namespace kvaro {
namespace {

/// The user's settings that would garble what we read or show: columns, and colour codes.
/// Read last, "column.ui" also beats "column.branch"; "color.diff" (a pull's summary) beats "color.ui".
constexpr std::array<std::pair<std::string_view, std::string_view>, 3> plain_output{{
    {"column.ui", "never"},
    {"color.ui", "never"},
    {"color.diff", "never"},
}};

/// Every name that platform::is_scratch_name accepts, in every folder.
constexpr std::string_view no_scratch_files = ":(top,exclude,glob)**/.kvaro-????????????????????????????????????.tmp";

platform::Environment git_environment() {
    platform::Environment environment{
        // We search git's messages for English phrases.
        {"LC_ALL", "C"},
        // A question on a terminal that git does not own could never be answered.
        {"GIT_TERMINAL_PROMPT", "0"},
        // Otherwise a mere status locks the index, and a commit at the same moment fails.
        {"GIT_OPTIONAL_LOCKS", "0"},
        // Given like "git -c", so they outrank every configuration file; unlike "-c", they leave the arguments alone.
        {"GIT_CONFIG_COUNT", std::to_string(plain_output.size())},
    };
    for (std::size_t i = 0; i < plain_output.size(); ++i) {
        environment.emplace(fmt::format("GIT_CONFIG_KEY_{}", i), std::string(plain_output[i].first));
        environment.emplace(fmt::format("GIT_CONFIG_VALUE_{}", i), std::string(plain_output[i].second));
    }
    return environment;
}

/// The system says "No such file or directory" both when there is no git and when there is no such folder.
Error start_failure(const std::string& folder, Error cause) {
    if (cause.code != std::errc::no_such_file_or_directory)
        return cause;
    if (!platform::find_program("git"))
        cause.text = "git is not installed (there is no git on the search path)";
    else if (!platform::is_directory(folder))
        cause.text = fmt::format("the folder {} does not exist", folder);
    return cause;
}

/// The output of a run that has to succeed. A failure names `arguments`.
Result<std::string> output_of(Result<GitRun> attempt, const GitArguments& arguments) {
    auto run = TRY(std::move(attempt), "Failed to run git: {}");
    if (run.succeeded)
        return std::move(run.output);
    if (is_identity_unknown(run.error))
        return fail("{}", unknown_identity_advice);
    if (is_push_behind(run.error))
        return fail("{}", push_behind_advice);
    if (has_no_push_destination(run.error))
        return fail("{}", no_push_destination_advice);
    if (is_access_refused(run.error) || run.error.contains("fatal: unable to access")) {
        return fail(
            "Git authentication error: {}. Please configure your git credentials (SSH key or credential helper) "
            "outside of Kvaro.",
            run.error);
    }
    return fail("git {} failed: {}", join(arguments, " "), run.error);
}

Result<std::string> trimmed(Result<std::string> output) {
    if (output)
        *output = std::string(trim(*output));
    return output;
}

}  // namespace

Result<GitRun> attempt_git(const std::string& folder, GitArguments arguments) {
    auto started = platform::run({"git", std::move(arguments), folder, git_environment()});
    if (!started)
        return std::unexpected(start_failure(folder, std::move(started.error())));
    auto& run = *started;
    return GitRun{
        .succeeded = run.status.success(),
        // Mostly valid already, and then not worth a copy: a status may be megabytes.
        .output = is_valid_utf8(run.output) ? std::move(run.output) : to_valid_utf8(run.output),
        .error = std::string(trim(to_valid_utf8(run.error))),
    };
}

Result<std::string> run_git(const std::string& repo_path, const GitArguments& arguments) {
    return trimmed(run_git_untrimmed(repo_path, arguments));
}

Result<std::string> run_git_untrimmed(const std::string& repo_path, const GitArguments& arguments) {
    return output_of(attempt_git(repo_path, arguments), arguments);
}

Result<std::string> run_git_on_path(const std::string& repo_path, GitArguments arguments, const std::string& path) {
    arguments.insert(arguments.end(), {"--", path});
    // Not for every run: the user's commit hooks would inherit it, and their patterns would match nothing.
    auto literal = arguments;
    literal.insert(literal.begin(), "--literal-pathspecs");
    return trimmed(output_of(attempt_git(repo_path, std::move(literal)), arguments));
}

Result<std::string> run_git_but_scratch(const std::string& repo_path, GitArguments arguments,
                                        const std::vector<std::string>& paths, NamedFrom named_from) {
    auto named = arguments;
    if (!paths.empty())
        named.emplace_back("--");
    named.insert(named.end(), paths.begin(), paths.end());
    // In place of --literal-pathspecs, which would make the exclusion a plain name too.
    arguments.emplace_back("--");
    for (const auto& path : paths)
        arguments.push_back((named_from == NamedFrom::Top ? ":(top,literal)" : ":(literal)") + path);
    if (paths.empty())
        arguments.emplace_back(":/");
    arguments.emplace_back(no_scratch_files);
    return output_of(attempt_git(repo_path, std::move(arguments)), named);
}

bool is_access_refused(std::string_view error) {
    return error.contains("Permission denied") || error.contains("Authentication failed") ||
           error.contains("Could not read from remote repository");
}

bool is_push_behind(std::string_view error) {
    return error.contains("[rejected]") && (error.contains("(fetch first)") || error.contains("(non-fast-forward)"));
}

bool has_no_push_destination(std::string_view error) {
    return error.contains("No configured push destination");
}

bool is_identity_unknown(std::string_view error) {
    // The first two open git's advice; the others are what it says when the advice is switched off or a name is empty.
    return error.contains("Please tell me who you are") || error.contains("identity unknown") ||
           error.contains("unable to auto-detect email address") || error.contains("empty ident name");
}

std::vector<std::string> git_conflicted_paths(const std::string& repo_path) {
    const auto run = attempt_git(repo_path, {"status", "--porcelain", "-z"});
    return run ? parse_conflicted_paths(run->output) : std::vector<std::string>();
}

}  // namespace kvaro
