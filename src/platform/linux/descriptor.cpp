#include "platform/linux/descriptor.h"

#include <algorithm>
#include <array>
#include <climits>
#include <vector>

#include <fcntl.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include "base/cancellation.h"
#include "platform/linux/os_error.h"

namespace kvaro::platform {
namespace {

using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

constexpr std::size_t read_size = 64 * 1024;

template <class T>
bool would_block(const Result<T>& result) {
    return !result && result.error().code == std::errc::resource_unavailable_try_again;
}

int poll_timeout(std::optional<milliseconds> timeout, Clock::time_point start) {
    if (!timeout)
        return -1;
    const auto left = *timeout - std::chrono::floor<milliseconds>(Clock::now() - start);
    return static_cast<int>(std::clamp<milliseconds::rep>(left.count(), 0, INT_MAX));
}

/// Rings when the thread's stop token fires. It is made at the thread's first wait and kept, so that a later wait
/// still ends on a stop when every descriptor is taken.
Result<const Descriptor*> thread_alarm() {
    thread_local Descriptor alarm;
    if (!alarm.is_open())
        alarm = TRY(Descriptor::adopt(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)));
    return &alarm;
}

}  // namespace

Result<Descriptor> Descriptor::adopt(int number) {
    TRY(check(number));
    return Descriptor(number);
}

Result<Descriptor> Descriptor::open(const std::string& path, int flags, mode_t mode) {
    const char* name = TRY(c_string(path));
    return Descriptor(TRY(system_call([&] { return ::open(name, flags | O_CLOEXEC | O_NOCTTY, mode); })));
}

void Descriptor::close() {
    if (is_open())
        ::close(std::exchange(number_, -1));
}

Result<std::size_t> Descriptor::read_some(std::string& buffer) const {
    std::array<char, read_size> chunk;
    while (true) {
        const auto count = system_call([&] { return ::read(number_, chunk.data(), chunk.size()); });
        if (!would_block(count)) {
            buffer.append(chunk.data(), TRY(count));
            return count;
        }
        TRY(wait_until_ready(*this, POLLIN));
    }
}

Result<std::size_t> Descriptor::write_some(std::string_view bytes) const {
    const auto count = system_call([&] { return ::write(number_, bytes.data(), bytes.size()); });
    if (would_block(count))
        return 0;
    return count;
}

Result<void> Descriptor::write_all(std::string_view bytes) const {
    while (!bytes.empty()) {
        const std::size_t count = TRY(write_some(bytes));
        if (count == 0)
            TRY(wait_until_ready(*this, POLLOUT));
        bytes.remove_prefix(count);
    }
    return {};
}

Result<bool> wait_until_ready(std::span<pollfd> watched, std::optional<milliseconds> timeout) {
    const Descriptor& alarm = *TRY(thread_alarm());
    std::vector<pollfd> all(watched.begin(), watched.end());
    all.push_back({alarm.get(), POLLIN});
    const auto start = Clock::now();
    const auto ready = [&] {
        const std::stop_callback ring(current_stop_token(), [&] { ::eventfd_write(alarm.get(), 1); });
        return system_call([&] { return ::poll(all.data(), all.size(), poll_timeout(timeout, start)); });
    }();
    // Emptied once nothing can ring it any more, so that the next wait, perhaps under another token, starts quiet.
    eventfd_t rings = 0;
    ::eventfd_read(alarm.get(), &rings);
    if (stop_requested())
        return cancelled();
    TRY(ready);
    std::copy_n(all.begin(), watched.size(), watched.begin());
    return *ready > 0;
}

Result<bool> wait_until_ready(const Descriptor& descriptor, short events, std::optional<milliseconds> timeout) {
    std::array watched{pollfd{descriptor.get(), events}};
    return wait_until_ready(watched, timeout);
}

}  // namespace kvaro::platform
