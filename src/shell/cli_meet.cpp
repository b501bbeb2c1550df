#include "shell/cli_meet.h"

#include <ranges>

#include <CLI/CLI.hpp>

#include "app/identity.h"
#include "base/text.h"
#include "shell/deep_links.h"

namespace kvaro {
namespace {

constexpr int usage_error = 2;

void add_text(CLI::App& command, const std::string& name, std::optional<std::string>& target, const std::string& help) {
    command.add_option_function<std::string>(name, [&target](const std::string& text) { target = text; }, help);
}

/// CLI11's own conversion would read a leading zero as octal and clamp what is out of range.
void add_time(CLI::App& command, const std::string& name, std::optional<int64_t>& target, const std::string& help) {
    const auto read = [&target](const CLI::results_t& texts) {
        target = parse_integer<int64_t>(texts.front());
        return target.has_value();
    };
    command.add_option(name, read, help)->type_name("INT");
}

}  // namespace

std::expected<CommandLine, int> parse_command_line(const std::vector<std::string>& arguments) {
    CommandLine line;
    std::vector<std::string> reversed(arguments.rbegin(), arguments.rend());
    for (std::string& argument : reversed)
        argument = to_valid_utf8(argument);
    // A link comes from a web page, so nothing that arrives with one is read as an option.
    if (!reversed.empty() && is_deep_link(reversed.back())) {
        std::ranges::copy_if(reversed | std::views::reverse, std::back_inserter(line.links), is_deep_link);
        return line;
    }

    CLI::App parser("Kvaro - AI-powered note taking", "kvaro");
    parser.footer(fmt::format("Given {} links instead, it opens them.", deep_link_prefix));
    parser.set_version_flag("--version", fmt::format("{} {}", product_name, product_version));
    CLI::App& meet = *parser.add_subcommand("meet", "Work with meetings")->require_subcommand(1);
    CLI::App& join = *meet.add_subcommand("join", "Join a meeting as the notetaker bot");
    MeetJoin meeting;
    join.add_option("--url", meeting.url, "HTTPS Google Meet or Teams web URL")->required();
    add_text(join, "--event-id", meeting.event_id, "Id of the calendar event");
    add_text(join, "--summary", meeting.summary, "Title of the calendar event");
    add_time(join, "--start-ms", meeting.start_ms, "Start of the event, in milliseconds since 1970");
    add_time(join, "--end-ms", meeting.end_ms, "End of the event, in milliseconds since 1970");

    try {
        parser.parse(reversed);
    } catch (const CLI::ParseError& error) {
        return std::unexpected(parser.exit(error) == 0 ? 0 : usage_error);
    }
    if (join.parsed())
        line.join = std::move(meeting);
    return line;
}

}  // namespace kvaro
