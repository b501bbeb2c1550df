#include "platform/standard_input.h"

#include <fcntl.h>
#include <unistd.h>

#include "base/cancellation.h"
#include "platform/linux/line_reader.h"

namespace kvaro::platform {

Result<StandardInput> StandardInput::open() {
    // A copy, so that closing it at the end leaves descriptor 0 open.
    auto source = TRY(Descriptor::adopt(::fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 0)));
    return StandardInput(std::make_unique<LineReader>(std::move(source)));
}

StandardInput::StandardInput(std::unique_ptr<LineReader> reader) : reader_(std::move(reader)) {}
StandardInput::StandardInput(StandardInput&&) noexcept = default;
StandardInput& StandardInput::operator=(StandardInput&&) noexcept = default;
StandardInput::~StandardInput() = default;

Result<std::optional<std::string>> StandardInput::read_line() {
    while (!stop_requested()) {
        if (auto line = reader_->take_line(); line || !reader_->source().is_open())
            return line;
        // The descriptor blocks, and is shared with whoever started us, so it stays so: a read waits for poll instead.
        TRY(wait_until_ready(reader_->source(), POLLIN));
        TRY(reader_->receive());
    }
    return cancelled();
}

}  // namespace kvaro::platform
