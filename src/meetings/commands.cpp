/*
 * Registers the meeting features with the application. Shared state is handed to the app first,
 * then each feature's own registration function adds its commands to the one dispatcher.
 */
#include "meetings/commands.h"

#include "meetings/bot_browser.h"
#include "meetings/bot_clock.h"
#include "meetings/bot_slot.h"
#include "meetings/conference_join.h"
#include "meetings/macos_permissions.h"
#include "meetings/meet_os_recording.h"
#include "meetings/meet_recap.h"
#include "meetings/meet_transcript.h"
#include "meetings/whisper_install.h"
#include "meetings/whisper_models.h"

namespace kvaro {

void add_meeting_commands(Dispatcher& commands) {
    // State goes in ahead of the commands, so that none of the handlers added below exists before
    // it.
    commands.app().manage<MeetRecordingState>();
    commands.app().manage<BotClock>();
    commands.app().manage<MeetChromeChildState>();
    commands.sync("check_chrome_installed", check_chrome_installed);
    add_transcript_commands(commands);
    add_join_commands(commands);
    add_recap_commands(commands);
    add_model_commands(commands);
    add_install_commands(commands);
    add_permission_commands(commands);
}

}  // namespace kvaro
