#include "platform/single_instance.h"

#include <chrono>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include "base/cancellation.h"
#include "base/log.h"
#include "base/text.h"
#include "platform/file_lock.h"
#include "platform/files.h"
#include "platform/folders.h"
#include "platform/linux/descriptor.h"
#include "platform/linux/os_error.h"
#include "platform/paths.h"

// A later start sends its arguments, each ended by NUL, and closes its side. It is answered once they are taken.

namespace kvaro::platform {
namespace {

using namespace std::chrono_literals;
using Arguments = SingleInstance::Arguments;

constexpr auto hand_over_timeout = 15s;
/// Short, because a peer that says nothing holds up those behind it.
constexpr auto peer_timeout = 2s;
constexpr auto retry_pause = 50ms;
constexpr const char* socket_name = "socket";
constexpr std::string_view receipt = "taken";

Result<Descriptor> new_socket() {
    return Descriptor::adopt(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
}

/// `call` is bind or connect. An address holds 107 bytes, so the folder is named by its descriptor and not its path.
Result<void> attach(const Descriptor& socket, const Descriptor& folder, int (*call)(int, const sockaddr*, socklen_t)) {
    sockaddr_un address{.sun_family = AF_UNIX};
    fmt::format_to(address.sun_path, "/proc/self/fd/{}/{}", folder.get(), socket_name);
    return check(call(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address));
}

Result<void> require_same_user(const Descriptor& socket) {
    ucred peer{};
    socklen_t size = sizeof peer;
    TRY(check(::getsockopt(socket.get(), SOL_SOCKET, SO_PEERCRED, &peer, &size)));
    if (peer.uid != ::geteuid())
        return os_error(EACCES);
    return {};
}

Result<std::string> read_to_end(const Descriptor& socket, std::chrono::milliseconds timeout) {
    std::string bytes;
    while (TRY(wait_until_ready(socket, POLLIN, timeout))) {
        if (TRY(socket.read_some(bytes)) == 0)
            return bytes;
    }
    return os_error(ETIMEDOUT);
}

Result<Descriptor> start_listening(const Descriptor& folder) {
    ::unlinkat(folder.get(), socket_name, 0);  // Whoever held the lock last has left it behind.
    Descriptor listener = TRY(new_socket());
    TRY(attach(listener, folder, ::bind));
    TRY(check(::listen(listener.get(), SOMAXCONN)));
    return listener;
}

Result<void> hand_over(const Descriptor& folder, const Arguments& arguments) {
    const Descriptor socket = TRY(new_socket());
    TRY(attach(socket, folder, ::connect));
    TRY(require_same_user(socket));
    for (const std::string& argument : arguments)
        TRY(socket.write_all(argument + '\0'));
    TRY(check(::shutdown(socket.get(), SHUT_WR)));
    if (TRY(read_to_end(socket, hand_over_timeout)) != receipt)
        return os_error(ECONNRESET);
    return {};
}

Result<Arguments> take_next_start(const Descriptor& listener) {
    TRY(wait_until_ready(listener, POLLIN));
    const Descriptor peer =
        TRY(Descriptor::adopt(::accept4(listener.get(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK)));
    TRY(require_same_user(peer));
    const std::string message = TRY(read_to_end(peer, peer_timeout));
    // Fails for a start that has given up and told its user so, whose request must not be carried out after all.
    TRY(peer.write_all(receipt));
    const auto fields = split(message, '\0');
    return Arguments(fields.begin(), fields.end() - 1);
}

}  // namespace

struct SingleInstance::State {
    FileLock lock;
    Descriptor listener;
};

SingleInstance::SingleInstance(std::shared_ptr<const State> state) : state_(std::move(state)) {}

Result<std::optional<SingleInstance>> SingleInstance::claim(const std::string& data_dir, const Arguments& arguments) {
    TRY(create_directories(data_dir));
    const std::string path = TRY(claim_private_folder(join_path(data_dir, "instance")));
    const Descriptor folder = TRY(Descriptor::open(path, O_RDONLY | O_DIRECTORY));

    // The holder may not be listening yet, or may end before it answers, which makes this program the one.
    const auto deadline = std::chrono::steady_clock::now() + hand_over_timeout;
    while (true) {
        if (auto lock = TRY(FileLock::try_acquire(join_path(path, "lock")))) {
            Descriptor listener = TRY(start_listening(folder));
            return SingleInstance(std::make_shared<State>(State{std::move(*lock), std::move(listener)}));
        }
        const auto handed_over = hand_over(folder, arguments);
        if (handed_over)
            return std::nullopt;
        if (std::chrono::steady_clock::now() >= deadline)
            return fail("The running program does not answer: {}", handed_over.error());
        TRY(sleep_for(retry_pause));
    }
}

std::jthread SingleInstance::serve(std::move_only_function<void(Arguments)> on_start) const {
    return start_worker([state = state_, on_start = std::move(on_start)]() mutable {
        while (!stop_requested()) {
            if (auto arguments = take_next_start(state->listener))
                on_start(std::move(*arguments));
            else if (sleep_for(retry_pause))  // Keeps a lasting failure from spinning.
                log_error("[Kvaro] ❌ Failed to take over from a second start: {}", arguments.error());
        }
    });
}

}  // namespace kvaro::platform
