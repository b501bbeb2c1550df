/*
 * Gives schedule tests an app whose tasks go through the built schtasks program into a fake
 * crontab, which a test can then fire by hand. The constructor sets up the folders and the lookup
 * of schtasks, and the helpers create schedules and read their runs.
 */
#pragma once

#include <filesystem>

#include "base/text.h"
#include "platform/process.h"
#include "schedules/commands.h"
#include "schedules/schedule_tasks.h"
#include "support/fake_crontab.h"
#include "support/matchers.h"
#include "support/test_app.h"

namespace kvaro::testing {

/// Starts the only line of the crontab as cron would.
inline platform::Process fire_crontab_line() {
    const std::string line = file_content(crontab_path());
    // Starts at the first quote, which leaves out the time fields, and turns \% back into %, as
    // cron does before it hands a command to the shell.
    return MUST(platform::Process::start({"sh", {"-c", replace_all(line.substr(line.find('\'')), "\\%", "%")}}));
}

/// Schedules served by our real schtasks. It and the data lie in folders whose names need every kind of quoting.
class SchedulesTest : public ::testing::Test {
protected:
    // The app already exists when this body runs, as members are built first. The link in bin lets
    // schtasks be found by name while the program lies in the oddly named folder.
    SchedulesTest() {
        const std::string odd = sandbox_path(R"(Zoë’s "100%" $HOME 'n #)");
        std::filesystem::create_directory(odd);
        std::filesystem::copy(KVARO_SCHTASKS_PATH, odd + "/schtasks");
        std::filesystem::create_symlink(odd + "/schtasks", sandbox_path("bin/schtasks"));
        set_environment("XDG_DATA_HOME", odd + R"(/a\%b)");
        add_schedule_commands(kvaro_->commands);
    }

    App& app() { return kvaro_->app; }

    Result<Schedule> try_create(const std::string& cron, std::string_view script = "#!/bin/sh\necho fired") {
        return create_schedule(app(), "Name", "Description", script, cron, "Wording");
    }

    ScheduleFiles create(std::string_view script = "#!/bin/sh\necho fired", const std::string& cron = "* * * * *") {
        return MUST(ScheduleFiles::of(app(), MUST(try_create(cron, script)).id));
    }

    std::vector<ScheduleRun> history(const ScheduleFiles& files) {
        return MUST(get_schedule_runs(app(), files.id, 100));
    }

    // Being optional, it can be ended and built anew within one test while the sandbox stays.
    std::optional<TestApp> kvaro_{std::in_place};
};

}  // namespace kvaro::testing
