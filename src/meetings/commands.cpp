#include "meetings/commands.h"

#include "meetings/macos_permissions.h"
#include "meetings/meet_os_recording.h"
#include "meetings/meet_recap.h"
#include "meetings/meet_transcript.h"
#include "meetings/whisper_install.h"
#include "meetings/whisper_models.h"

namespace kvaro {

void add_meeting_commands(Dispatcher& commands) {
    commands.app().manage<MeetRecordingState>();
    add_transcript_commands(commands);
    add_recap_commands(commands);
    add_model_commands(commands);
    add_install_commands(commands);
    add_permission_commands(commands);
}

}  // namespace kvaro
