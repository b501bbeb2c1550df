#include "support/fake_crontab.h"

#include "embedded/crontab_script.h"

namespace kvaro::testing {

void install_fake_crontab() {
    install_program("crontab", embedded::crontab_script);
}

}  // namespace kvaro::testing
