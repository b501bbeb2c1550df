/*
 * Polls for an exclusive advisory lock on a file, created if absent, until it is taken or an error
 * ends the wait.
 */
#include "platform/file_lock.h"

#include <fcntl.h>
#include <sys/file.h>

#include "base/cancellation.h"
#include "platform/linux/descriptor.h"
#include "platform/linux/os_error.h"

namespace kvaro::platform {

Result<FileLock> FileLock::acquire(const std::string& path) {
    while (true) {
        if (auto lock = TRY(try_acquire(path)))
            return std::move(*lock);
        TRY(sleep_for(std::chrono::milliseconds(10)));
    }
}

Result<std::optional<FileLock>> FileLock::try_acquire(const std::string& path) {
    Descriptor file = TRY(Descriptor::open(path, O_RDWR | O_CREAT, S_IRUSR | S_IWUSR));
    // The lock belongs to this one opening of the file, so a second attempt within the same
    // process is refused too.
    if (::flock(file.get(), LOCK_EX | LOCK_NB) == 0)
        return FileLock(std::make_shared<Descriptor>(std::move(file)));
    if (errno == EWOULDBLOCK)
        return std::nullopt;
    return os_error();
}

}  // namespace kvaro::platform
