#include "support/fake_crontab.h"

#include "embedded/crontab_script.h"

namespace kvaro::testing {

void install_fake_crontab() {
    install_program("crontab", embedded::crontab_script);
    // As far as Kvaro can tell, a cron daemon runs.
    install_program("pgrep", "echo 1");
}

}  // namespace kvaro::testing
