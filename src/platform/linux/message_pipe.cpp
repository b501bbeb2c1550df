/*
 * Exchanges text messages with a child over two descriptors, each message ended by a NUL byte.
 * Sending appends that byte and writes until all is out; receiving gathers bytes in the shared
 * state until one turns up. What was read beyond it stays there for the next call.
 */
#include "platform/message_pipe.h"

#include "platform/linux/descriptor.h"
#include "platform/linux/os_error.h"

namespace kvaro::platform {
namespace {

using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

std::optional<milliseconds> time_left(std::optional<Clock::time_point> deadline) {
    return deadline.transform([](Clock::time_point end) {
        // Rounded up, so that 0.4 ms left gives 1 ms and not a wait of 0 that would end too early.
        // A deadline already past gives 0, never a negative time.
        return std::max(milliseconds(0), std::chrono::ceil<milliseconds>(end - Clock::now()));
    });
}

}  // namespace

struct MessagePipe::State {
    Descriptor to_child;
    Descriptor from_child;
    std::string received;
    /// No NUL lies before here, so a long message is searched only once.
    std::size_t searched = 0;
    bool ended = false;
};

MessagePipe::MessagePipe(std::unique_ptr<State> state) : state_(std::move(state)) {}
MessagePipe::MessagePipe(MessagePipe&&) noexcept = default;
MessagePipe& MessagePipe::operator=(MessagePipe&&) noexcept = default;
MessagePipe::~MessagePipe() = default;

MessagePipe MessagePipe::adopt(int to_child, int from_child) {
    auto state = std::make_unique<State>();
    state->to_child = Descriptor(to_child);
    state->from_child = Descriptor(from_child);
    return MessagePipe(std::move(state));
}

Result<void> MessagePipe::send(std::string_view text, milliseconds timeout) {
    if (text.contains('\0'))
        return fail("A message cannot hold a NUL byte");
    std::string bytes(text);
    bytes.push_back('\0');
    std::string_view rest = bytes;
    const auto deadline = Clock::now() + timeout;
    while (!rest.empty()) {
        const std::size_t count = TRY(state_->to_child.write_some(rest));
        rest.remove_prefix(count);
        // Waits only when nothing could be written; after a partial write it tries again at once.
        // The deadline covers the whole message, not each wait.
        if (!rest.empty() && count == 0 && !TRY(wait_until_ready(state_->to_child, POLLOUT, time_left(deadline))))
            return os_error(ETIMEDOUT);
    }
    return {};
}

Result<std::optional<std::string>> MessagePipe::receive(std::optional<milliseconds> timeout) {
    const auto deadline = timeout.transform([](milliseconds limit) { return Clock::now() + limit; });
    State& state = *state_;
    while (true) {
        // The buffer comes before the pipe: if one read brought "a\0b\0", the second call returns
        // "b" without waiting.
        if (const auto end = state.received.find('\0', state.searched); end != std::string::npos) {
            std::string message = state.received.substr(0, end);
            state.received.erase(0, end + 1);
            state.searched = 0;
            return message;
        }
        state.searched = state.received.size();
        if (state.ended)
            return std::nullopt;
        if (!TRY(wait_until_ready(state.from_child, POLLIN, time_left(deadline))))
            return os_error(ETIMEDOUT);
        const auto count = state.from_child.read_some(state.received);
        // Readiness need not mean that there is data, so this waits again, still under the same
        // deadline.
        if (!count && count.error().code == std::errc::resource_unavailable_try_again)
            continue;
        // What is left of a message cut short is no message.
        state.ended = TRY(count) == 0;
        // `searched` may now lie past the end of the text, where find just reports npos, and the
        // next round returns nullopt.
        if (state.ended)
            state.received.erase(state.received.rfind('\0') == std::string::npos ? 0 : state.received.rfind('\0') + 1);
    }
}

}  // namespace kvaro::platform
