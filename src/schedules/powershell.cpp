#include "schedules/powershell.h"

#include "base/text.h"
#include "embedded/runner_template.h"
#include "platform/files.h"
#include "platform/folders.h"

namespace kvaro {
namespace {

constexpr const char* powershell = "pwsh";
constexpr std::string_view task_command_start = "pwsh -NoProfile -ExecutionPolicy Bypass -File \"";

/// For use between single quotes, which PowerShell also knows in their typographic forms.
std::string double_quotes(std::string text) {
    for (const std::string quote : {"'", "‘", "’", "‚", "‛"})
        text = replace_all(text, quote, quote + quote);
    return text;
}

/// As the kernel reads a "#!" line: the program, and whatever follows it as one argument.
std::optional<platform::Command> named_interpreter(const std::string& path) {
    const std::string script = platform::read_file(path).value_or("");
    if (!script.starts_with("#!"))
        return std::nullopt;
    const std::string_view line = trim(std::string_view(script).substr(2, script.find('\n') - 2));
    const std::string_view program = line.substr(0, line.find_first_of(" \t"));

    platform::Command command{.program = std::string(program)};
    if (const std::string_view option = trim(line.substr(program.size())); !option.empty())
        command.arguments.emplace_back(option);
    command.arguments.push_back(path);
    return command;
}

platform::Command interpreted(const std::string& path) {
    if (auto interpreter = named_interpreter(path))
        return std::move(*interpreter);
    const std::string call = fmt::format("[Console]::OutputEncoding = [System.Text.Encoding]::UTF8; & '{}'",
                                         double_quotes(to_valid_utf8(path)));
    return {powershell, {"-NoProfile", "-ExecutionPolicy", "Bypass", "-Command", call}};
}

}  // namespace

platform::Command script_command(const std::string& path) {
    platform::Command command = interpreted(path);
    // Where the system starts a scheduled one, so that relative paths mean the same in a test as on time.
    if (auto home = platform::profile_dir(); home && platform::is_directory(*home))
        command.working_dir = std::move(*home);
    return command;
}

bool runs_in_powershell(const platform::Command& script) {
    return script.program == powershell && platform::find_program(powershell);
}

std::string runner_script_text(const ScheduleFiles& files) {
    // The folder goes in last, so that nothing in its name is taken for a slot.
    return replace_all(replace_all(embedded::runner_template, "@SCHEDULE_ID@", files.id), "@DATA_DIR@",
                       double_quotes(to_valid_utf8(files.data_dir)));
}

Result<void> write_missing_runner(const ScheduleFiles& files) {
    if (platform::exists(files.runner_script()))
        return {};
    TRY(platform::save_file(files.runner_script(), runner_script_text(files), platform::Access::Private),
        "Failed to write runner script: {}");
    return {};
}

platform::Command runner_command(const ScheduleFiles& files) {
    return {powershell, {"-NoProfile", "-ExecutionPolicy", "Bypass", "-File", files.runner_script()}};
}

std::string task_command(const ScheduleFiles& files) {
    return fmt::format("{}{}\"", task_command_start, to_valid_utf8(files.runner_script()));
}

Result<ScheduleFiles> parse_task_command(std::string_view command) {
    const auto runner = strip_suffix(strip_prefix(command, task_command_start).value_or(""), "\"");
    if (!runner)
        return fail("Not the command of a Kvaro schedule: {}", command);
    return ScheduleFiles::of_runner(*runner);
}

}  // namespace kvaro
